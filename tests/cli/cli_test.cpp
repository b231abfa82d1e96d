// The batch command in-process, on every system.
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/conversion.h"
#include "core/convert.h"
#include "core/style_tags.h"
#include "tests/support/cli_runs.h"
#include "tests/support/scratch_files.h"

namespace bigsub {
namespace {

namespace fs = std::filesystem;
using namespace test_support;

using Cli = CliFiles;
const std::string kSrt = kCliSrt;

TEST_F(Cli, ConvertsEachFileInPlaceAndReportsItsCount) {
    const std::string a = file("a.srt", kSrt);
    const std::string b = file("b.srt", "no timing lines");
    const Outcome r = run({a, b});
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "2 timing lines: " + a + "\n0 timing lines: " + b + "\n");
    EXPECT_EQ(slurp(a), converted(kSrt));
    EXPECT_EQ(slurp(b), "no timing lines\r\n");
    EXPECT_EQ(entries(dir_), (std::set<std::string>{"a.srt", "b.srt"}));
}

TEST_F(Cli, SizeRebuildsTheTagsAsTheSizeBoxDoes) {
    const std::string a = file("a.srt", "00:00:01,000 --> x\r\n");
    ASSERT_EQ(run({"--size", "40", a}).status, kExitOk);
    const std::string style = std::string(kStyleTagStem) + "40}";
    const std::string promo = std::string(kPromoTagStem) + "42}";
    EXPECT_EQ(slurp(a), convert_subtitles("00:00:01,000 --> x\r\n", style, promo).output);

    const std::string b = file("b.srt", "00:00:01,000 --> x\r\n");
    ASSERT_EQ(run({"--size=1.5", b}).status, kExitOk);
    EXPECT_NE(slurp(b).find("\\fs1.5}"), std::string::npos);
    EXPECT_NE(slurp(b).find("\\fs3.5}"), std::string::npos);
}

TEST_F(Cli, SizeTheBoxWouldRefuseIsAUsageError) {
    const std::string a = file("a.srt", kSrt);
    for (const char* size : {"abc", "1", "0", "", "-30"}) {
        const Outcome r = run({"--size", size, a});
        EXPECT_EQ(r.status, kExitUsage) << size;
        EXPECT_NE(r.err.find("not a font size"), std::string::npos) << size;
        EXPECT_EQ(slurp(a), kSrt) << size;
    }
}

TEST_F(Cli, StdoutGetsTheBytesAndNothingElse) {
    const std::string a = file("a.srt", kSrt);
    const Outcome r = run({"--stdout", a});
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_EQ(r.out, converted(kSrt));
    EXPECT_EQ(r.err, "2 timing lines: " + a + "\n");
    EXPECT_EQ(slurp(a), kSrt);
}

TEST_F(Cli, DryRunCountsOnly) {
    const std::string a = file("a.srt", kSrt);
    const Outcome r = run({"--dry-run", a});
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "2 timing lines: " + a + "\n");
    EXPECT_EQ(slurp(a), kSrt);
}

TEST_F(Cli, DashReadsStandardInputAndWritesStandardOutput) {
    const Outcome r = run({"-"}, kSrt);
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_EQ(r.out, converted(kSrt));
    EXPECT_EQ(r.err, "2 timing lines: -\n");
    EXPECT_EQ(run({"--dry-run", "-"}, kSrt).out, "");
}

TEST_F(Cli, DoubleDashEndsTheOptions) {
    const std::string odd = file("--stdout", kSrt);
    const fs::path before = fs::current_path();
    fs::current_path(dir_);
    const Outcome r = run({"--", "--stdout"});
    fs::current_path(before);
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(slurp(odd), converted(kSrt));
}

TEST_F(Cli, UsageErrorsTouchNothing) {
    const std::string a = file("a.srt", kSrt);
    const std::string b = file("b.srt", kSrt);
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--bogus", a},
        {"--stdout", a, b},
        {"--stdout", "--dry-run", a},
        {a, "--size"},
        {"-", "-"},
        {"--stdout"},
        {"--overwrite", a},
        {"--overwrite", "--form", "font", a},
    };
    for (const auto& args : cases) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, kExitUsage) << ::testing::PrintToString(args);
        EXPECT_NE(r.err.find("Usage: bigsub-cli"), std::string::npos);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(slurp(a), kSrt);
    EXPECT_EQ(slurp(b), kSrt);
}

TEST_F(Cli, OverwriteWithoutTheAssFormSaysWhy) {
    const Outcome r = run({"--overwrite", file("a.srt", kSrt)});
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              "bigsub-cli: --overwrite goes with --form ass only (the other forms always replace "
              "the FILE itself)");
}

// A name is shown, never acted on: a terminal's escape sequence or a line
// end in it comes out escaped.
TEST_F(Cli, ControlCharactersInNamesAreShownEscaped) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows file names cannot hold control characters";
#endif
    const std::string name = "a\x1b]0;pwned\x07\x1b[2J\nb\x7f.srt";
    const std::string missing = (dir_ / name).string();
    const std::string dir = dir_.string();
    Outcome r = run({missing});
    EXPECT_EQ(r.err.substr(0, r.err.find(": cannot open")),
              "bigsub-cli: " + dir + "/a\\x1B]0;pwned\\x07\\x1B[2J\\x0Ab\\x7F.srt");
    r = run({"--dry-run", file(name, kSrt)});
    EXPECT_EQ(r.err, "2 timing lines: " + dir + "/a\\x1B]0;pwned\\x07\\x1B[2J\\x0Ab\\x7F.srt\n");
}

TEST_F(Cli, HelpAndVersion) {
    EXPECT_EQ(run({"--version"}).out, "bigsub-cli " PROJECT_VERSION "\n");
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, kExitOk);
    EXPECT_NE(help.out.find("--dry-run"), std::string::npos);
}

TEST_F(Cli, AFailedFileIsReportedAndTheOthersAreStillDone) {
    const std::string good = file("good.srt", kSrt);
    const std::string missing = (dir_ / "missing.srt").string();
    const Outcome r = run({missing, good});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_NE(r.err.find("bigsub-cli: " + missing + ": cannot open: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("2 timing lines: " + good), std::string::npos);
    EXPECT_EQ(slurp(good), converted(kSrt));
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(Cli, FileWithAZeroByteIsLeftAlone) {
    // UTF-16 text without its byte order mark: every other byte is zero.
    const std::string utf16(
        "\r\n"
        "1\0\r\0\n\0",
        8);
    const std::string a = file("a.srt", utf16);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{a}, {"--stdout", a}, {"--dry-run", a}}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, kExitFailed);
        EXPECT_NE(r.err.find("holds a zero byte at offset 3"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(slurp(a), utf16);
    EXPECT_EQ(run({"-"}, utf16).status, kExitFailed);
}

TEST_F(Cli, DirectoryIsNoTarget) {
    fs::create_directory(dir_ / "sub.srt");
    const Outcome r = run({(dir_ / "sub.srt").string()});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_NE(r.err.find("is a directory"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(dir_ / "sub.srt"));
}

TEST_F(Cli, ReadOnlyFileFailsEvenForRoot) {
    const std::string a = file("a.srt", kSrt);
    fs::permissions(a, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const Outcome r = run({a});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_NE(r.err.find("is read-only; left unchanged"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(a), kSrt);
    EXPECT_EQ(entries(dir_), std::set<std::string>{"a.srt"});
}

TEST_F(Cli, BadOptionValuesAreUsageErrors) {
    const std::string a = file("a.srt", kSrt);
    const std::vector<std::vector<std::string>> cases = {
        {"--form", "Braces"},
        {"--form=vtt"},
        {"--form"},
        {"--line-ends", "lf"},
        {"--line-ends="},
        {"--outline-colour", "12345"},
        {"--outline-colour=#012CD2"},
        {"--outline-colour", "zz2CD2"},
        {"--font", ""},
        {"--font", "a,b"},
        {"--font=x}"},
        {"--font"},
    };
    for (std::vector<std::string> args : cases) {
        const std::string shown = args[0];
        args.push_back(a);
        const Outcome r = run(args);
        EXPECT_EQ(r.status, kExitUsage) << shown;
        EXPECT_NE(r.err.find("Usage:"), std::string::npos) << shown;
    }
    EXPECT_EQ(slurp(a), kSrt);
    EXPECT_NE(run({"--help"}).out.find("--outline-colour RRGGBB"), std::string::npos);
}

TEST_F(Cli, OptionsReachTheConversionForEveryEncoding) {
    // UTF-8 with BOM (中), UTF-16LE, GBK with LF line ends.
    std::string utf16 = "\xFF\xFE";
    append_utf16("1\r\n00:00:01,000 --> 00:00:02,000\r\n\xE4\xB8\xAD\r\n", false, utf16);
    const std::vector<std::string> inputs = {
        "\xEF\xBB\xBF"
        "1\r\n00:00:01,000 --> 00:00:02,000\r\n\xE4\xB8\xAD\r\n",
        utf16, "1\n00:00:01,000 --> 00:00:02,000\n\xC4\xE3\n"};
    ConversionOptions options;
    options.form = Form::font;
    options.line_ends = LineEnds::any;
    options.font = "Noto Sans CJK SC";
    options.outline = {0, 0, 0};
    options.captions = false;
    options.size = "40";
    for (const std::string& input : inputs) {
        const std::string a = file("a.srt", input);
        const Outcome r = run({"--form=font", "--line-ends", "any", "--font", "Noto Sans CJK SC",
                               "--outline-colour", "000000", "--no-captions", "--size", "40", a});
        EXPECT_EQ(r.status, kExitOk) << r.err;
        EXPECT_EQ(r.err, "1 timing lines: " + a + "\n");
        const ConvertedFile expected = convert_file(input, options);
        ASSERT_TRUE(expected.ok);
        EXPECT_EQ(slurp(a), expected.output);
        EXPECT_NE(slurp(a), input);
    }
    // Standard input takes UTF-16 whole, zero bytes and all.
    const Outcome piped = run({"-"}, utf16);
    EXPECT_EQ(piped.status, kExitOk) << piped.err;
    EXPECT_EQ(piped.out, convert_file(utf16, ConversionOptions{}).output);
    // Invalid UTF-16 is refused with the reason and left alone.
    const std::string bad = file("bad.srt", std::string("\xFF\xFE\x00\xDC", 4));
    const Outcome r = run({bad});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_NE(r.err.find("lone low surrogate"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(bad), std::string("\xFF\xFE\x00\xDC", 4));
}

TEST_F(Cli, AssGoesBesideTheSrtAndNeverReplacesOneWithoutOverwrite) {
    const std::string srt = file("Movie.SRT", kSrt);
    ConversionOptions options;
    options.form = Form::ass;
    const std::string script = convert_file(kSrt, options).output;

    Outcome r = run({"--form", "ass", srt});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.err, "2 cues: " + srt + "\n");
    EXPECT_EQ(slurp(srt), kSrt);
    EXPECT_EQ(slurp(dir_ / "Movie.ass"), script);

    // An existing script stays unless --overwrite is given.
    write_bytes(dir_ / "Movie.ass", "mine");
    r = run({"--form", "ass", srt});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_NE(r.err.find("exists already"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(dir_ / "Movie.ass"), "mine");
    r = run({"--form", "ass", "--overwrite", srt});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(slurp(dir_ / "Movie.ass"), script);
    EXPECT_EQ(entries(dir_), (std::set<std::string>{"Movie.SRT", "Movie.ass"}));

    // Another name gets .ass added; --stdout writes the script out instead.
    const std::string other = file("notes.txt", kSrt);
    EXPECT_EQ(run({"--form", "ass", other}).status, kExitOk);
    EXPECT_EQ(slurp(dir_ / "notes.txt.ass"), script);
    EXPECT_EQ(run({"--form", "ass", "--stdout", srt}).out, script);
}

}  // namespace
}  // namespace bigsub
