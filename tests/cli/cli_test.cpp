// The batch command in-process, on every system.
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/forms/file_conversion.h"
#include "core/forms/unconvert.h"
#include "core/style/style_tags.h"
#include "tests/support/braces_of.h"
#include "tests/support/cli_runs.h"
#include "tests/support/scratch_files.h"
#include "tests/support/unconvert_check.h"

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
    // A file without a timing line is left as it is.
    EXPECT_EQ(r.err, "2 timing lines: " + a + "\n0 timing lines, unchanged: " + b + "\n");
    EXPECT_EQ(slurp(a), converted(kSrt));
    EXPECT_EQ(slurp(b), "no timing lines");
    EXPECT_EQ(entries(dir_), (std::set<std::string>{"a.srt", "b.srt"}));
    // Nor is an LF file cut at CR LF only, where no timing line is found.
    const std::string lf = file("lf.srt", "1\n00:00:01,000 --> 00:00:02,000\nA\n");
    const Outcome crlf = run({"--line-ends", "crlf", lf});
    EXPECT_EQ(crlf.err, "0 timing lines, unchanged: " + lf + "\n");
    EXPECT_EQ(slurp(lf), "1\n00:00:01,000 --> 00:00:02,000\nA\n");
    // One is one.
    const std::string one = file("one.srt", "00:00:01,000 --> 00:00:02,000\r\nA\r\n");
    EXPECT_EQ(run({"--dry-run", one}).err, "1 timing line: " + one + "\n");
    EXPECT_EQ(run({"--dry-run", "--form", "ass", one}).err, "1 cue: " + one + "\n");
}

TEST_F(Cli, SizeRebuildsTheTagsAsTheSizeBoxDoes) {
    const std::string a = file("a.srt", "00:00:01,000 --> x\r\n");
    ASSERT_EQ(run({"--size", "40", a}).status, kExitOk);
    const std::string style = std::string(kStyleTagStem) + "40}";
    const std::string promo = std::string(kPromoTagStem) + "42}";
    EXPECT_EQ(slurp(a), braces_of("00:00:01,000 --> x\r\n", style, promo).output);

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
    // Scripts' names too, in every message of their own.
    const std::string script_name = "a\x1b[2Jb.ass";
    const std::string script = file(script_name, "[Script Info]\r\n");
    const std::string escaped = dir + "/a\\x1B[2Jb.ass";
    EXPECT_EQ(run({"--undo", script}).err, "nothing to undo: " + escaped + "\n");
    EXPECT_TRUE(run({"--scale", "150", script}).err.ends_with(": " + escaped + "\n"));
    const std::string missing_script = (dir_ / "x\x1b.ass").string();
    EXPECT_EQ(run({"--scale", "150", missing_script}).err.substr(0, 12 + dir.size() + 10),
              "bigsub-cli: " + dir + "/x\\x1B.ass");
}

TEST_F(Cli, HelpAndVersion) {
    EXPECT_EQ(run({"--version"}).out, "bigsub-cli " PROJECT_VERSION "\n");
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, kExitOk);
    EXPECT_NE(help.out.find("--dry-run"), std::string::npos);
    // Every form of the table is offered by the help and the manual page,
    // and every code page by the manual page; a new entry cannot be missed.
    std::ifstream man_file(BIGSUB_MAN_PAGE);
    const std::string man((std::istreambuf_iterator<char>(man_file)), {});
#ifndef _WIN32
    ASSERT_FALSE(man.empty());
#endif
    for (const FormEntry& form : kForms) {
        EXPECT_NE(help.out.find(std::string(form.name) + ": " + std::string(form.summary)),
                  std::string::npos)
            << form.name;
        if (!man.empty()) {
            EXPECT_NE(man.find(".B " + std::string(form.name) + "\n"), std::string::npos)
                << form.name;
        }
    }
    for (const Codec& codec : all_codecs()) {
        EXPECT_EQ(codec_named(codec.name), &codec) << codec.name;
    }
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

// A video name goes to the video job: a file that is no video is refused
// and left as it was; the Windows programs send the user to the Linux one.
TEST_F(Cli, VideoNamesGoToTheVideoJob) {
    const std::string fake = file("film.MKV", kSrt);
    const Outcome r = run({fake, "--stdout"});
    EXPECT_EQ(r.status, kExitFailed);
#ifdef _WIN32
    EXPECT_NE(r.err.find("film.MKV: video files need the Linux command bigsub-cli"),
              std::string::npos)
        << r.err;
#else
    EXPECT_NE(r.err.find("film.MKV: --stdout takes a subtitle file, not a video"),
              std::string::npos)
        << r.err;
    const Outcome plain = run({fake});
    EXPECT_EQ(plain.status, kExitFailed);
    EXPECT_NE(plain.err.find("film.MKV: cannot be read as a video"), std::string::npos)
        << plain.err;
#endif
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(slurp(fake), kSrt);
}

// What cannot be converted and written back is refused with the reason,
// in place, to standard output and in a dry run alike, and left as it was.
TEST_F(Cli, RefusedFilesAreLeftAsTheyWere) {
    struct Refused {
        const char* what;
        std::string bytes;  // empty: a folder of that name
        std::vector<std::string> options;
        const char* reason;
        bool read_only = false;
    };
    const std::vector<Refused> cases = {
        // UTF-16 text without its byte order mark: every other byte is zero.
        {"zero byte", std::string("\r\n1\0\r\0\n\0", 8), {}, "holds a zero byte at offset 3"},
        {"UTF-32",
         std::string("\xFF\xFE\0\0"
                     "1\0\0\0\r\0\0\0\n\0\0\0",
                     16),
         {},
         "is UTF-32"},
        {"invalid UTF-16",
         std::string("\xFF\xFE"
                     "1\0\x00\xDC",
                     6),
         {},
         "lone low surrogate"},
        {"named UTF-16 cut short",
         std::string("1\0\r", 3),
         {"--encoding", "UTF-16LE"},
         "odd number of bytes"},
        {"folder", "", {}, "is a directory"},
        {"read-only, even for root", kSrt, {}, "is read-only; left unchanged", true},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        const std::string a = (dir_ / "a.srt").string();
        if (c.bytes.empty()) {
            fs::create_directory(a);
        } else {
            write_bytes(a, c.bytes);
        }
        if (c.read_only) {
            fs::permissions(a,
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        }
        for (const std::string_view output : {"", "--stdout", "--dry-run"}) {
            if (c.read_only && !output.empty()) continue;  // only a write is refused
            std::vector<std::string> args = c.options;
            if (!output.empty()) args.emplace_back(output);
            args.push_back(a);
            const Outcome r = run(args);
            EXPECT_EQ(r.status, kExitFailed) << output;
            EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "") << output;
        }
        if (c.bytes.empty()) {
            EXPECT_TRUE(fs::is_directory(a));
        } else {
            EXPECT_EQ(slurp(a), c.bytes);
            if (!c.read_only) {
                EXPECT_EQ(run({"-"}, c.bytes).status, kExitFailed);
            }
        }
        EXPECT_EQ(entries(dir_), std::set<std::string>{"a.srt"});
    }
}

// A named UTF-16 needs no byte order mark: its zero bytes are its own.
TEST_F(Cli, NamedUtf16WithoutItsMarkIsConverted) {
    std::string utf16;
    append_utf16("1\r\n00:00:01,000 --> 00:00:04,000\r\n\xE4\xBD\xA0\xE5\xA5\xBD\r\n", false,
                 utf16);
    const std::string a = file("a.srt", utf16);
    const Outcome r = run({"--encoding", "UTF-16LE", a});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    ConversionOptions options;
    options.encoding = Encoding::utf16le;
    EXPECT_EQ(slurp(a), convert_file(utf16, options).output);
    EXPECT_NE(slurp(a), utf16);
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
        EXPECT_EQ(r.err,
                  "size 40: Chinese text 10.9% of the picture height\n1 timing line: " + a + "\n");
        const ConvertedOutput expected = convert_file(input, options);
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

// The same text (UTF-8) in each encoding a file comes in; the LF one is
// converted with --line-ends any.
struct Encoded {
    const char* name;
    std::string bytes;
    std::vector<std::string> extra_args;
};

std::vector<Encoded> encodings_of(const std::string& utf8) {
    std::string le = "\xFF\xFE", be = "\xFE\xFF", lf;
    append_utf16(utf8, false, le);
    append_utf16(utf8, true, be);
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8.compare(i, 2, "\r\n") != 0) lf += utf8[i];
    }
    return {
        {"GBK", "1\r\n00:00:01,000 --> 00:00:04,000\r\n\xC4\xE3\xBA\xC3 {\\an8}\r\n", {}},
        {"UTF-8", utf8, {}},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + utf8, {}},
        {"UTF-16LE", le, {}},
        {"UTF-16BE", be, {}},
        {"UTF-8, LF", lf, {"--line-ends", "any"}},
    };
}

const std::string kUtf8Cues =
    "1\r\n00:00:01,000 --> 00:00:04,000\r\n\xE4\xBD\xA0\xE5\xA5\xBD "
    "<font color=\"#ff0000\">red</font>\r\n\r\n"
    "2\r\n00:00:05,000 --> 00:00:06,000\r\n{\\an8}Top\r\nsecond line\r\n";

ConversionOptions options_from(const std::vector<std::string>& args) {
    ConversionOptions options;
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--size") options.size = args[i + 1];
        if (args[i] == "--font") options.font = args[i + 1];
        if (args[i] == "--form") options.form = *form_named(args[i + 1]);
        if (args[i] == "--outline-colour") options.outline = *rgb_from_hex(args[i + 1]);
        if (args[i] == "--line-ends") options.line_ends = *line_ends_named(args[i + 1]);
    }
    return options;
}

TEST_F(Cli, ConvertingAgainWithOtherOptionsEqualsConvertingOnce) {
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> runs = {
        {{"--size", "30"}, {"--size", "40"}},
        {{"--size", "40"}, {"--size", "1.5"}},
        {{}, {"--font", "Noto Sans CJK SC"}},
        {{"--font", "Arial"}, {"--outline-colour", "000000"}},
        {{"--form", "font"}, {"--form", "braces"}},
        {{"--form", "braces"}, {"--form", "font", "--size", "44"}},
        {{"--form", "font", "--size", "20"}, {"--form", "font"}},
    };
    for (const Encoded& input : encodings_of(kUtf8Cues)) {
        for (const auto& [first, second] : runs) {
            std::vector<std::string> args1 = first, args2 = second;
            args1.insert(args1.end(), input.extra_args.begin(), input.extra_args.end());
            args2.insert(args2.end(), input.extra_args.begin(), input.extra_args.end());
            const std::string shown =
                std::string(input.name) + " " + ::testing::PrintToString(args2);
            const std::string a = file("a.srt", input.bytes);
            args1.push_back(a);
            args2.push_back(a);
            ASSERT_EQ(run(args1).status, kExitOk) << shown;
            const Outcome r = run(args2);
            EXPECT_EQ(r.status, kExitOk) << shown << r.err;
            args2.pop_back();
            const ConvertedOutput once = convert_file(input.bytes, options_from(args2));
            ASSERT_TRUE(once.ok) << shown;
            EXPECT_EQ(slurp(a), once.output) << shown;
            // Once more with the same options: nothing to write.
            args2.push_back(a);
            const Outcome again = run(args2);
            EXPECT_EQ(again.status, kExitOk) << shown;
            EXPECT_NE(again.err.find(", unchanged: " + a), std::string::npos) << again.err;
            EXPECT_EQ(slurp(a), once.output) << shown;
        }
    }
}

TEST_F(Cli, UndoGivesTheOriginalBytesBack) {
    std::vector<std::pair<std::string, std::string>> originals;
    for (const fs::directory_entry& entry : fs::directory_iterator(BIGSUB_GOLDEN_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".srt")) originals.emplace_back(name, slurp(entry.path()));
    }
    ASSERT_GE(originals.size(), 2u);
    // Shift_JIS ending in half-width kana, which its inserts once made read
    // as another code page: undone and converted again as Shift_JIS.
    originals.emplace_back("Shift_JIS, half-width kana at the end",
                           "1\n00:00:00,000 --> 00:00:00,500\n\xCA\xB2\n\n2\n00:00:01,000 --> "
                           "00:00:01,500\n\x96{\x93\x96\x82\xC9\n\n3\n00:00:02,000 --> "
                           "00:00:02,500\n\xBB\xD6\xB3\xC5\xD7\n\n");
    // Last lines without a line end, which stay so.
    originals.emplace_back(
        "LF, last line open",
        "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:03,000 --> 00:00:04,000\nB");
    originals.emplace_back(
        "CR, last line open",
        "1\r00:00:01,000 --> 00:00:02,000\rA\r\r2\r00:00:03,000 --> 00:00:04,000\rB");
    originals.emplace_back(
        "CR with a CR LF at its end",
        "1\r00:00:01,000 --> 00:00:02,000\rA\r\r2\r00:00:03,000 --> 00:00:04,000\rB\r\n");
    for (const Encoded& input : encodings_of(kUtf8Cues))
        originals.emplace_back(input.name, input.bytes);
    // Look-alikes of each insert, which belong to the original.
    originals.emplace_back("look-alikes",
                           "1\r\n00:00:01,000 --> 00:00:02,000\r\n"
                           "{\\3c&H0000ff&}{\\fnArial\\fs20}\r\n"
                           "<font face=\"Arial\" size=\"20\">x</font> y\r\n\r\n"
                           "2\r\n00:00:03,000 --> 00:00:04,000\r\r\n"
                           "{}{\\fn\xCB\xCE\xCC\xE5\\fs32}BigSub https://bigsub.example?\r\n"
                           "{\\an8}<font color=\"red\">z</font>\r\n");
    const std::vector<std::vector<std::string>> option_sets = {
        {}, {"--size", "44", "--font", "Arial"}, {"--form", "font"}, {"--no-captions"}};
    for (const auto& [name, original] : originals) {
        for (const auto& options : option_sets) {
            const std::string a = file("a.srt", original);
            std::vector<std::string> args = options;
            if (name == "UTF-8, LF") args.insert(args.end(), {"--line-ends", "any"});
            args.push_back(a);
            ASSERT_EQ(run(args).status, kExitOk) << name;
            const std::string once = slurp(a);
            ASSERT_NE(once, original) << name;
            // A re-run with the same options replaces, and so changes nothing.
            EXPECT_NE(run(args).err.find(", unchanged: "), std::string::npos) << name;
            EXPECT_EQ(slurp(a), once) << name;
            const Outcome r = run({"--undo", a});
            EXPECT_EQ(r.status, kExitOk) << name;
            EXPECT_EQ(r.err, "undone: " + a + "\n") << name;
            // Only the braces form's split at CR LF (the window's rule) ends
            // a last line that had no line end.
            EXPECT_EQ(slurp(a), test_support::closed(original, options_from(args)))
                << name << ::testing::PrintToString(options);
            const std::string back = slurp(a);
            // Never converted (any more): nothing to undo, the file untouched.
            const Outcome none = run({"--undo", a});
            EXPECT_EQ(none.status, kExitOk);
            EXPECT_EQ(none.err, "nothing to undo: " + a + "\n");
            EXPECT_EQ(slurp(a), back) << name;
        }
    }
    // Standard input to standard output.
    const Outcome piped = run({"--undo", "-"}, converted(kSrt));
    EXPECT_EQ(piped.out, kSrt);
}

TEST_F(Cli, UndoRemovesTheScriptOnlyWhileItIsBigSubsUnchanged) {
    const std::string srt = file("Movie.srt", kSrt);
    const fs::path script = dir_ / "Movie.ass";
    ASSERT_EQ(run({"--form", "ass", "--size", "44", "--outline-colour", "102030", srt}).status,
              kExitOk);
    const std::string written = slurp(script);
    // Whatever options are given now: the script's own style says which.
    Outcome r = run({"--undo", "--form", "ass", srt});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.err, "removed: " + script.string() + "\n");
    EXPECT_FALSE(fs::exists(script));
    EXPECT_EQ(slurp(srt), kSrt);
    r = run({"--undo", "--form", "ass", srt});
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_EQ(r.err, "nothing to undo: " + script.string() + "\n");

    // Edited after BigSub wrote it, or not BigSub's at all: left alone.
    write_bytes(script, written + "Dialogue: 0,0:00:09.00,0:00:10.00,Default,,0,0,0,,mine\r\n");
    r = run({"--undo", "--form", "ass", srt});
    EXPECT_EQ(r.status, kExitFailed);
    EXPECT_NE(r.err.find("changed since BigSub wrote it"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(script));
    write_bytes(script, "[Script Info]\r\nTitle: mine\r\n");
    r = run({"--undo", "--form", "ass", srt});
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_NE(r.err.find("not written by BigSub"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(script), "[Script Info]\r\nTitle: mine\r\n");
    // The subtitle file changed since: the script no longer matches it.
    fs::remove(script);
    ASSERT_EQ(run({"--form", "ass", srt}).status, kExitOk);
    write_bytes(srt, kSrt + "\r\n3\r\n00:00:07,000 --> 00:00:08,000\r\nMore\r\n");
    EXPECT_EQ(run({"--undo", "--form", "ass", srt}).status, kExitFailed);
    EXPECT_TRUE(fs::exists(script));
}

TEST_F(Cli, ReRunningTheAssFormLeavesAnEqualScript) {
    const std::string srt = file("Movie.srt", kSrt);
    ASSERT_EQ(run({"--form", "ass", srt}).status, kExitOk);
    const Outcome r = run({"--form", "ass", srt});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.err, "2 cues, unchanged: " + srt + "\n");
}

TEST_F(Cli, RecursiveUsageErrors) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-r"}, {"-r", "-"}, {"--recursive", "--stdout", "x"}}) {
        EXPECT_EQ(run(args).status, kExitUsage) << ::testing::PrintToString(args);
    }
    EXPECT_NE(run({"--help"}).out.find("--recursive"), std::string::npos);
    EXPECT_NE(run({"--help"}).out.find("--undo"), std::string::npos);
}

TEST_F(Cli, RecursiveConvertsEverySrtBelowInOrder) {
    fs::create_directories(dir_ / "b" / "deep");
    fs::create_directories(dir_ / "a");
    // Named as the walk names them, with the system's separator.
    const auto walked = [](const std::string& path) {
        return fs::path(path).make_preferred().string();
    };
    const std::string one = walked(file("a/one.srt", kSrt));
    const std::string two = walked(file("b/deep/TWO.SRT", kSrt));
    ConversionOptions size20;
    size20.size = "20";
    const std::string three = walked(file("b/Three.Srt", convert_file(kSrt, size20).output));
    const std::string other = file("b/notes.txt", kSrt);
    const Outcome r = run({"-r", dir_.string()});
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_EQ(r.err, "2 timing lines: " + one + "\n2 timing lines: " + three +
                         "\n2 timing lines: " + two + "\n3 converted, 0 failed\n");
    EXPECT_EQ(slurp(one), converted(kSrt));
    EXPECT_EQ(slurp(three), converted(kSrt));  // replaced, not stacked
    EXPECT_EQ(slurp(other), kSrt);
    EXPECT_EQ(r.err.find('\r'), std::string::npos);  // no terminal: no progress line

    const Outcome dry = run({"--dry-run", "--recursive", (dir_ / "b").string()});
    EXPECT_EQ(dry.err, "2 timing lines (GBK): " + three + "\n2 timing lines (GBK): " + two +
                           "\n2 checked, 0 failed\n");
    const Outcome missing = run({"-r", (dir_ / "none").string(), (dir_ / "a").string()});
    EXPECT_EQ(missing.status, kExitFailed);
    EXPECT_NE(missing.err.find("0 converted, 1 failed, 1 unchanged\n"), std::string::npos)
        << missing.err;
    // A file among the folders (as a download's hook may be given) is taken as it is.
    const std::string single = file("single.txt", kSrt);
    const Outcome mixed = run({"-r", single, (dir_ / "a").string()});
    EXPECT_EQ(mixed.status, kExitOk) << mixed.err;
    EXPECT_EQ(mixed.err, "2 timing lines: " + single + "\n2 timing lines, unchanged: " + one +
                             "\n1 converted, 0 failed, 1 unchanged\n");
    EXPECT_EQ(slurp(single), converted(kSrt));
    // --undo -r: a script BigSub never scaled counts as unchanged, as its
    // own line says.
    const std::string script = file("b/film.ass", "[Script Info]\r\nScriptType: v4.00+\r\n");
    const Outcome undo = run({"--undo", "-r", (dir_ / "b").string()});
    EXPECT_EQ(undo.status, kExitOk) << undo.err;
    EXPECT_NE(undo.err.find("nothing to undo: " + walked(script) + "\n"), std::string::npos)
        << undo.err;
    EXPECT_NE(undo.err.find("\n2 undone, 0 failed, 1 unchanged\n"), std::string::npos) << undo.err;
}

// Several files at once: the same lines in the same order, the same files
// and the same summary as one after another, whatever finishes first.
TEST_F(Cli, JobsAtOnceReportAsOneAfterAnother) {
    std::vector<std::string> contents;
    for (int i = 0; i < 60; ++i) {
        // Sizes that differ a lot, so that the jobs end out of order.
        std::string text;
        for (int cue = 0; cue < (i % 7 == 0 ? 3000 : 1 + i % 3); ++cue) text += kSrt;
        contents.push_back(i % 11 == 5   ? std::string("holds a zero\0byte", 17)
                           : i % 13 == 4 ? "no timing lines"
                                         : text);
    }
    std::vector<std::string> runs;
    std::vector<std::vector<std::string>> results;
    for (const char* jobs : {"1", "8"}) {
        fs::remove_all(dir_ / "lib");
        for (int d = 0; d < 4; ++d)
            fs::create_directories(dir_ / "lib" / ("d" + std::to_string(d)));
        for (std::size_t i = 0; i < contents.size(); ++i) {
            file("lib/d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".srt", contents[i]);
        }
        const Outcome r = run({"-j", jobs, "-r", (dir_ / "lib").string()});
        EXPECT_EQ(r.status, kExitFailed) << r.err;
        runs.push_back(r.err);
        std::vector<std::string> after;
        for (std::size_t i = 0; i < contents.size(); ++i) {
            after.push_back(slurp(
                (dir_ / "lib" / ("d" + std::to_string(i % 4)) / ("f" + std::to_string(i) + ".srt"))
                    .string()));
        }
        results.push_back(after);
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(results[0], results[1]);
    EXPECT_NE(runs[1].find("50 converted, 5 failed, 5 unchanged\n"), std::string::npos) << runs[1];
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-j", "0", "x"}, {"--jobs=65", "x"}, {"-j", "two", "x"}}) {
        EXPECT_EQ(run(args).status, kExitUsage) << ::testing::PrintToString(args);
    }
}

}  // namespace
// Sizes by name or share convert as their numbers do, and every run with
// --size says what share of the picture height the size is.
TEST_F(Cli, SizeWordsAndSharesConvertAsTheirNumbers) {
    const std::string srt = "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\n";
    const std::pair<const char*, const char*> sizes[] = {
        {"normal", "18"}, {"large", "27"}, {"xlarge", "37"}, {"12%", "44"}};
    for (const auto& [named, number] : sizes) {
        const std::string a = file("a.srt", srt);
        const std::string b = file("b.srt", srt);
        const Outcome by_name = run({"--form", "font", "--size", named, a});
        const Outcome by_number = run({"--form", "font", "--size", number, b});
        EXPECT_EQ(by_name.status, kExitOk) << by_name.err;
        EXPECT_EQ(slurp(a), slurp(b)) << named;
        EXPECT_TRUE(by_name.err.starts_with(std::string("size ") + number + ": Chinese text "))
            << by_name.err;
        EXPECT_EQ(by_name.err.substr(0, by_name.err.find('\n')),
                  by_number.err.substr(0, by_number.err.find('\n')));
    }
    EXPECT_NE(run({"--size", "large", file("c.srt", srt)}).err.find("7.4% of the picture height"),
              std::string::npos);
    for (const char* refused : {"25%", "1%", "x%"}) {
        const std::string c = file("c.srt", srt);
        EXPECT_EQ(run({"--size", refused, c}).status, kExitUsage) << refused;
        EXPECT_EQ(slurp(c), srt);
    }
}

}  // namespace bigsub
