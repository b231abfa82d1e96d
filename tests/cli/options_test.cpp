#include "cli/options.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/codecs/codec.h"

namespace bigsub {
namespace {

std::string slurp(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The manual page and the README are written by hand: each must still
// name every option the table offers.
TEST(OptionRows, EveryOptionIsInTheHelpTheManualPageAndTheReadme) {
    const std::string man = slurp(BIGSUB_MAN_PAGE);
    const std::string man_options = man.substr(man.find(".SH OPTIONS"));
    std::string readme = slurp(BIGSUB_README);
    ASSERT_FALSE(man.empty());
    ASSERT_FALSE(readme.empty());
    // The manual page spells a dash as \-.
    std::string plain_man;
    for (std::size_t i = 0; i < man_options.size(); ++i) {
        if (man_options.compare(i, 2, "\\-") == 0) ++i;
        plain_man += man_options[i];
    }
    for (const OptionProgram program : {kWindowProgram, kBatchProgram}) {
        const std::string help = options_help(program);
        for (const OptionRow& row : option_rows()) {
            if ((row.programs & program) == 0) continue;
            EXPECT_NE(help.find(row.spellings), std::string::npos) << row.spellings;
        }
    }
    for (const OptionRow& row : option_rows()) {
        if ((row.programs & kBatchProgram) == 0) continue;
        const std::string name(long_spelling(row));
        EXPECT_NE(plain_man.find(name), std::string::npos) << name << " is not in the manual page";
        EXPECT_NE(readme.find(name), std::string::npos) << name << " is not in the README";
    }
}

// The code pages --encoding takes are listed from their rows in --help;
// the manual page and the README list them by hand, so each is checked here.
TEST(OptionRows, EveryCodePageIsInTheHelpTheManualPageAndTheReadme) {
    std::string man;
    const std::string raw_man = slurp(BIGSUB_MAN_PAGE);
    for (std::size_t i = 0; i < raw_man.size(); ++i) {
        if (raw_man.compare(i, 2, "\\-") == 0) ++i;
        man += raw_man[i];
    }
    const std::string readme = slurp(BIGSUB_README);
    const std::string help = options_help(kBatchProgram);
    const std::string man_encoding = man.substr(man.find("--encoding \" NAME\""));
    const std::string readme_encoding = readme.substr(readme.find("- `--encoding NAME`"));
    for (const Codec& codec : all_codecs()) {
        if (codec.encoding == Encoding::utf8_bom) continue;
        const std::string name(codec.name);
        // Whole names: "windows-1252," not the start of another.
        const auto listed = [&name](const std::string& text) {
            for (std::size_t at = text.find(name); at != std::string::npos;
                 at = text.find(name, at + 1)) {
                const char after = at + name.size() < text.size() ? text[at + name.size()] : ' ';
                if (!std::isalnum(static_cast<unsigned char>(after))) return true;
            }
            return false;
        };
        EXPECT_TRUE(listed(help)) << name << " is not in --help";
        EXPECT_TRUE(listed(man_encoding.substr(0, 700))) << name << " is not in the manual page";
        EXPECT_TRUE(listed(readme_encoding.substr(0, 500))) << name << " is not in the README";
    }
}

// The window takes only its own rows; the batch command's are unknown to it,
// never taken silently.
TEST(OptionRows, EachProgramTakesOnlyItsOwnRows) {
    for (const OptionRow& row : option_rows()) {
        const std::string name(long_spelling(row));
        const std::vector<std::string_view> args = {name};
        for (const OptionProgram program : {kWindowProgram, kBatchProgram}) {
            const ParsedCommand parsed = parse_command(args, program);
            const bool unknown = parsed.action == ParsedCommand::Action::usage_error &&
                                 parsed.error.starts_with("unknown option");
            EXPECT_EQ(unknown, (row.programs & program) == 0) << name << " in " << program;
        }
    }
}

TEST(OptionRows, ValuesComeAttachedOrApartAndFlagsTakeNone) {
    struct Case {
        std::vector<std::string_view> args;
        bool ok;
    };
    const Case cases[] = {
        {{"--form", "font", "a.srt"}, true},
        {{"--form=font", "a.srt"}, true},
        {{"--form"}, false},
        {{"--dry-run=yes", "a.srt"}, false},
        {{"--box", "a.ass"}, true},
        {{"--box=opaque", "a.ass"}, true},
        {{"--box=clear", "a.ass"}, false},
        {{"-r", "--", "--dry-run"}, true},
        {{"--\x1b[2Jx"}, false},
    };
    for (const Case& c : cases) {
        const ParsedCommand parsed = parse_command(c.args, kBatchProgram);
        EXPECT_EQ(parsed.action == ParsedCommand::Action::run, c.ok)
            << ::testing::PrintToString(c.args);
        // A control character in an unknown option is shown, never sent.
        EXPECT_EQ(parsed.error.find('\x1b'), std::string::npos);
    }
    const ParsedCommand after_end = parse_command({{"-r", "--", "--dry-run"}}, kBatchProgram);
    EXPECT_FALSE(after_end.options.dry_run);
    EXPECT_EQ(after_end.options.files, std::vector<std::string>{"--dry-run"});
}

}  // namespace
}  // namespace bigsub
