#include "core/forms/file_conversion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/forms/braces_pass.h"
#include "core/forms/forms.h"
#include "core/style/style_tags.h"
#include "tests/support/braces_of.h"

namespace bigsub {
namespace {

using test_support::braces_of;
using test_support::BracesOutput;

// UTF-8 of the texts the conversion inserts (黑体, 宋体, the tags, caption 1).
const std::string kHeiti = "\xE9\xBB\x91\xE4\xBD\x93";
const std::string kSongti = "\xE5\xAE\x8B\xE4\xBD\x93";
const std::string kStyleUtf8 = "{\\3c&Hd22c01&}{\\fn" + kHeiti + "\\fs30}";
const std::string kPromoUtf8 = "{}{\\fn" + kSongti + "\\fs32}";
const std::string kCaption1 = "BigSub https://bigsub.example";
const std::string kBom = "\xEF\xBB\xBF";
// UTF-8: 中 (three bytes: the two-byte stepping would pair its last byte
// with the CR after it).
const std::string kZhong = "\xE4\xB8\xAD";

const std::string kTwoCues =
    "1\r\n00:00:01,000 --> 00:00:04,000\r\nHello\r\n\r\n2\r\n00:00:05,000 --> "
    "00:00:06,000\r\nBye\r\n";

ConversionOptions with_form(Form form) {
    ConversionOptions options;
    options.form = form;
    return options;
}

std::string to_utf16(const std::string& utf8, bool big_endian) {
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    append_utf16(utf8, big_endian, out);
    return out;
}

TEST(ConvertFile, GbkGivesTodaysBytes) {
    // Every GBK text, with the default options, comes out exactly as the
    // window's pass makes it, whatever its bytes.
    const std::vector<std::string> pieces = {"\r\n",
                                             "\n",
                                             "\r",
                                             "00:00:01,000 --> 00:00:02,000",
                                             "12:34:56",
                                             " ",
                                             "\xA1",
                                             "\xB0\xA1",
                                             "x",
                                             "1",
                                             "\xBA\xDA\xCC\xE5"};
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        for (int i = random() % 60; i > 0; --i) text += pieces[random() % pieces.size()];
        if (detect_encoding(text) != Encoding::gbk) continue;
        const BracesOutput today = braces_of(text, kStyleTagDefault, kPromoTagDefault);
        ConversionOptions crlf;
        crlf.line_ends = LineEnds::crlf;
        const ConvertedOutput now = convert_file(text, crlf);
        // A file whose line ends are mostly CR LF follows that rule without
        // being told.
        if (resolve_line_ends(text, LineEnds::follow) == LineEnds::crlf) {
            ASSERT_EQ(convert_file(text, ConversionOptions{}).output, today.output) << round;
        }
        ASSERT_TRUE(now.ok) << round;
        ASSERT_EQ(now.output, today.output) << round;
        ASSERT_EQ(now.count, today.count) << round;
        // The general line pass agrees with it where no line end is in doubt.
        std::string without_crlf;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text.compare(i, 2, "\r\n") == 0) {
                ++i;
            } else {
                without_crlf += text[i];
            }
        }
        // (The window's rule ends a last line that has none; the general
        // pass leaves it open.)
        if (without_crlf.find_first_of("\r\n\x80\xA1\xB0\xBA") == std::string::npos &&
            (text.empty() || text.ends_with("\r\n"))) {
            ConversionOptions any;
            any.line_ends = LineEnds::any;
            ASSERT_EQ(convert_file(text, any).output, today.output) << round;
        }
    }
}

TEST(ConvertFile, TagsFollowTheSizeFontAndOutlineOptions) {
    struct TagCase {
        const char* size;
        const char* font;
        RgbColour outline;
        std::string style, promo;
    };
    const std::vector<TagCase> cases = {
        {"30", "", {}, std::string(kStyleTagDefault), std::string(kPromoTagDefault)},
        {"35", "", {}, std::string(kStyleTagStem) + "35}", std::string(kPromoTagStem) + "37}"},
        {"30abc",
         "",
         {},
         std::string(kStyleTagStem) + "30abc}",
         std::string(kPromoTagStem) + "32}"},
        {"1e15",
         "",
         {},
         std::string(kStyleTagStem) + "1e15}",
         std::string(kPromoTagStem) + "1e+015}"},
        {"30",
         "SimHei",
         {0xAB, 0xCD, 0xEF},
         "{\\3c&Hefcdab&}{\\fnSimHei\\fs30}",
         std::string(kPromoTagDefault)},
        // A Chinese name given in UTF-8 goes into a GBK file in GBK: 宋体
        {"30",
         "\xE5\xAE\x8B\xE4\xBD\x93",
         {},
         "{\\3c&Hd22c01&}{\\fn\xCB\xCE\xCC\xE5\\fs30}",
         std::string(kPromoTagDefault)},
    };
    for (const TagCase& c : cases) {
        ConversionOptions options;
        options.size = c.size;
        options.font = c.font;
        options.outline = c.outline;
        const ConvertedOutput result = convert_file("00:00:01,000 x\r\n", options);
        ASSERT_TRUE(result.ok) << c.size << result.error;
        EXPECT_EQ(result.output,
                  "00:00:01,000 x\r\r\n" + c.promo + kCaption1 + "\r\n" + c.style + "\r\n")
            << c.size << " " << c.font;
    }
}

TEST(ConvertFile, GbkTagsAreTheSizeBoxsTags) {
    // Any size the box accepts gives the tags the box would give.
    for (const char* size :
         {"30", "1.5", "007", "3-0", " 30", "\xA3\xB3\xA3\xB0", "2d1", "1e400"}) {
        const std::optional<StyleTags> tags = style_tags_for(size);
        ASSERT_TRUE(tags) << size;
        ConversionOptions options;
        options.size = size;
        const std::string text = "00:00:01,000 x\r\n00:00:02,000 x\r\n";
        EXPECT_EQ(convert_file(text, options).output,
                  braces_of(text, tags->style, tags->promo).output)
            << size;
    }
}

TEST(ConvertFile, Utf8IsSplitAtEveryCrLfAndGetsUtf8Inserts) {
    // Without the BOM and with it; the cue's text ends in a three-byte
    // character right before the next timing line.
    for (const std::string& bom : {std::string(), kBom}) {
        const std::string text = bom + "1\r\n00:00:01,000 --> 00:00:02,000\r\n" + kZhong +
                                 "\r\n00:00:03,000 --> 00:00:04,000\r\n" + kZhong;
        const ConvertedOutput result = convert_file(text, ConversionOptions{});
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.encoding, bom.empty() ? Encoding::utf8 : Encoding::utf8_bom);
        EXPECT_EQ(result.count, 2);
        EXPECT_EQ(result.output, bom + "1\r\n00:00:01,000 --> 00:00:02,000\r\r\n" + kPromoUtf8 +
                                     kCaption1 + "\r\n" + kStyleUtf8 + "\r\n" + kZhong +
                                     "\r\n00:00:03,000 --> 00:00:04,000\r\r\n" + kStyleUtf8 +
                                     "\r\n" + kZhong + "\r\n");
        EXPECT_TRUE(is_valid_utf8(result.output));
    }
    // GBK full-width digits in the size cannot go into UTF-8: the number does.
    ConversionOptions full_width;
    full_width.size = "\xA3\xB3\xA3\xB0";
    EXPECT_NE(convert_file(kZhong + "\r\n00:00:01,000 x", full_width).output.find("\\fs30}"),
              std::string::npos);
}

TEST(ConvertFile, Utf16ComesBackInUtf16WithItsBom) {
    const std::string text = "1\r\n00:00:01,000 --> 00:00:02,000\r\n" + kZhong + "\r\n";
    const std::string expected = "1\r\n00:00:01,000 --> 00:00:02,000\r\r\n" + kPromoUtf8 +
                                 kCaption1 + "\r\n" + kStyleUtf8 + "\r\n" + kZhong + "\r\n";
    for (const bool big_endian : {false, true}) {
        const ConvertedOutput result =
            convert_file(to_utf16(text, big_endian), ConversionOptions{});
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.encoding, big_endian ? Encoding::utf16be : Encoding::utf16le);
        EXPECT_EQ(result.count, 1);
        EXPECT_EQ(result.output, to_utf16(expected, big_endian));
    }
    // A long file goes out in several pieces; together they are the same.
    std::string many;
    for (int i = 0; i < 3000; ++i)
        many += "00:00:01,000 --> 00:00:02,000\r\n" + kZhong + "\r\n\r\n";
    const ConvertedOutput whole = convert_file(to_utf16(many, false), ConversionOptions{});
    std::string utf8_output = convert_file(many, ConversionOptions{}).output;
    EXPECT_EQ(whole.output, to_utf16(utf8_output, false));
}

TEST(ConvertFile, RefusesWhatCannotBeWrittenBackWithTheReason) {
    struct Refusal {
        std::string bytes;
        std::string font;
        const char* reason;
    };
    const std::vector<Refusal> cases = {
        {std::string("00:00:01,000 x\r\n\0y", 18), "", "zero byte at offset 16"},
        {kBom + std::string("a\0", 2), "", "zero byte at offset 4"},
        {std::string("\xFF\xFE\x00\xDC", 4), "", "lone low surrogate"},
        {std::string("\xFE\xFF\0a\0", 5), "", "odd number of bytes"},
        // A font name GBK has no characters for: 맑은 (Korean)
        {"00:00:01,000 x\r\n\xC4\xE3", "\xEB\xA7\x91\xEC\x9D\x80", "cannot be written in GBK"},
        {"00:00:01,000 x", "a}b", "cannot hold"},
        {"00:00:01,000 x", "\xBA\xDA", "not valid UTF-8"},
    };
    for (const FormEntry& entry : kForms) {
        const Form form = entry.form;
        for (const Refusal& c : cases) {
            ConversionOptions options = with_form(form);
            options.font = c.font;
            bool put = false;
            const ConversionReport result =
                convert_file_to(c.bytes, options, [&put](std::string_view) { put = true; });
            if (entry.output == FormOutput::utf8_with_bom && c.font == "\xEB\xA7\x91\xEC\x9D\x80") {
                EXPECT_TRUE(result.ok);  // the script is UTF-8: any name goes
                continue;
            }
            EXPECT_FALSE(result.ok) << c.reason;
            EXPECT_FALSE(put) << c.reason;
            EXPECT_NE(result.error.find(c.reason), std::string::npos) << result.error;
        }
    }
}

// A form written beside the file knows its own files: what it writes is
// BigSub's and names the options it was written with (captions aside), so
// that converting again with them gives the same bytes; an edited file no
// longer matches, and a file without the marker is not BigSub's.
TEST(ConvertFile, SideFileFormsTellTheirOwnFiles) {
    const std::string text =
        "1\r\n00:00:01,000 --> 00:00:02,000\r\n\xC4\xE3\xBA\xC3\r\n\r\n"
        "2\r\n00:00:03,000 --> 00:00:04,000\r\nBye\r\n";
    for (const FormEntry& entry : kForms) {
        if (entry.side_extension.empty()) continue;
        ASSERT_NE(entry.is_ours, nullptr) << entry.name;
        ASSERT_NE(entry.written_with, nullptr) << entry.name;
        for (const char* size : {"30", "45", "2.5"}) {
            for (const char* font : {"", "Arial", "\xE5\xAE\x8B\xE4\xBD\x93"}) {
                ConversionOptions options = with_form(entry.form);
                options.size = size;
                options.font = font;
                options.outline = {0x12, 0xAB, 0x00};
                options.captions = std::string_view(size) != "45";
                const std::string written = convert_file(text, options).output;
                EXPECT_TRUE(entry.is_ours(written)) << size << font;
                std::optional<ConversionOptions> named = entry.written_with(written);
                ASSERT_TRUE(named) << size << font;
                named->captions = options.captions;
                EXPECT_EQ(convert_file(text, *named).output, written) << size << font;
                EXPECT_FALSE(entry.is_ours(written.substr(written.find('\n') + 1)));
            }
        }
        EXPECT_FALSE(entry.is_ours(""));
        EXPECT_FALSE(entry.written_with("[Script Info]\r\n"));
    }
}

struct LineEndCase {
    const char* name;
    std::string text;
    std::string output;
};

TEST(ConvertFile, AnyLineEndKeepsTheFilesOwn) {
    const std::string tag = std::string(kStyleTagDefault);
    const std::string promo = std::string(kPromoTagDefault) + kCaption1;
    ConversionOptions options;
    options.line_ends = LineEnds::any;
    const std::vector<LineEndCase> cases = {
        {"LF stays LF, no extra CR", "1\n00:00:01,000 --> x\nA\n\n2\n00:00:02,000 --> x\nB",
         "1\n00:00:01,000 --> x\n" + promo + "\n" + tag + "\nA\n\n2\n00:00:02,000 --> x\n" + tag +
             "\nB"},
        {"lone CR", "00:00:01,000 --> x\rA\r",
         "00:00:01,000 --> x\r" + promo + "\r" + tag + "\rA\r"},
        {"CR LF keeps the extra CR", "00:00:01,000 --> x\r\nA\r\n",
         "00:00:01,000 --> x\r\r\n" + promo + "\r\n" + tag + "\r\nA\r\n"},
        {"mixed: each timing line by its own end", "A\n00:00:01,000 --> x\r\n00:00:02,000 --> x\n",
         "A\n00:00:01,000 --> x\r\r\n" + promo + "\r\n" + tag + "\r\n00:00:02,000 --> x\n" + tag +
             "\n"},
        // Nothing follows it to be enlarged, and the file keeps its last
        // line open.
        {"a timing line that ends the file without a line end", "A\n00:00:01,000 --> x",
         "A\n00:00:01,000 --> x"},

        // regression: pair stepping took the LF for the second byte of a
        // character, so the next line was never looked at
        // (a GBK file: 你好, then a lead byte alone before the LF)
        {"a lead byte never takes the line end after it",
         "\xC4\xE3\xBA\xC3\xA1\n00:00:01,000 --> x\n",
         "\xC4\xE3\xBA\xC3\xA1\n00:00:01,000 --> x\n" + promo + "\n" + tag + "\n"},
    };
    for (const LineEndCase& c : cases) {
        const ConvertedOutput result = convert_file(c.text, options);
        EXPECT_EQ(result.output, c.output) << c.name;
    }
    // By default a file without CR LF is split at its own line ends; with
    // only CR LF recognised an LF file is one line and nothing happens.
    EXPECT_EQ(convert_file("1\n00:00:01,000 --> x\nA\n", ConversionOptions{}).count, 1);
    ConversionOptions crlf;
    crlf.line_ends = LineEnds::crlf;
    EXPECT_EQ(convert_file("1\n00:00:01,000 --> x\nA\n", crlf).count, 0);
    // A lone CR file with a CR LF at its end (as an editor may leave it) is
    // cut at its CRs by default, in every form: CR LF rules where it is at
    // least half of the line ends.
    const std::string t1 = "00:00:01,000 --> 00:00:02,000", t2 = "00:00:03,000 --> 00:00:04,000";
    const std::string cr_file = "1\r" + t1 + "\rA\r\r2\r" + t2 + "\rB\r\n";
    EXPECT_EQ(convert_file(cr_file, ConversionOptions{}).output,
              "1\r" + t1 + "\r" + promo + "\r" + tag + "\rA\r\r2\r" + t2 + "\r" + tag + "\rB\r\n");
    // So is an LF file whose two-line captions break at CR LF.
    const std::string mixed = "1\n" + t1 + "\nA\r\nB\n\n2\n" + t2 + "\nC\r\nD\n";
    EXPECT_EQ(convert_file(mixed, ConversionOptions{}).output, "1\n" + t1 + "\n" + promo + "\n" +
                                                                   tag + "\nA\r\nB\n\n2\n" + t2 +
                                                                   "\n" + tag + "\nC\r\nD\n");
    for (const FormEntry& form : kForms) {
        EXPECT_EQ(convert_file(cr_file, with_form(form.form)).count, 2) << form.name;
        EXPECT_EQ(convert_file(mixed, with_form(form.form)).count, 2) << form.name;
    }
    // UTF-8 with LF: the inserts are UTF-8 and the line end LF.
    const ConvertedOutput utf8 = convert_file(kZhong + "\n00:00:01,000 --> x\n" + kZhong, options);
    EXPECT_EQ(utf8.output, kZhong + "\n00:00:01,000 --> x\n" + kPromoUtf8 + kCaption1 + "\n" +
                               kStyleUtf8 + "\n" + kZhong);
}

const std::string kT1 = "00:00:01,000 --> 00:00:02,000";
const std::string kT2 = "00:00:03,000 --> 00:00:04,000";

struct LineEndRuleCase {
    const char* name;
    std::string text;
    int timing_lines;
};

TEST(ConvertFile, LineEndRuleFollowsTheFileInEveryForm) {
    const std::vector<LineEndRuleCase> cases = {
        {"CR LF", "1\r\n" + kT1 + "\r\nA\r\n\r\n2\r\n" + kT2 + "\r\nB\r\n", 2},
        {"LF", "1\n" + kT1 + "\nA\n\n2\n" + kT2 + "\nB\n", 2},
        {"CR", "1\r" + kT1 + "\rA\r\r2\r" + kT2 + "\rB\r", 2},
        // One CR LF makes the file a CR LF file, as it always was: its lone
        // LF stays inside the line.
        {"mixed", "1\r\n" + kT1 + "\nA\r\n", 1},
        {"none: one line", kT1, 1},
        {"no index lines", kT1 + "\nA\n\n" + kT2 + "\nB\n", 2},
    };
    for (const LineEndRuleCase& c : cases) {
        // A file with no line end at all gets CR LF after its one line, as
        // the window always gave it; one with LF or CR gets those.
        const bool own_ends = c.text.find("\r\n") == std::string::npos &&
                              c.text.find_first_of("\r\n") != std::string::npos;
        for (const FormEntry& form : kForms) {
            ConversionOptions options;
            options.form = form.form;
            const ConvertedOutput result = convert_file(c.text, options);
            ASSERT_TRUE(result.ok) << c.name;
            EXPECT_EQ(result.count, c.timing_lines) << c.name << " " << form.name;
            if (form.form == Form::ass && c.text.find("\nA\r\n") != std::string::npos) {
                continue;  // the script reads cues, not the window's lines
            }
            if (form.output == FormOutput::file_encoding && own_ends) {
                // Inserted lines end as the file's own: no CR LF appears.
                EXPECT_EQ(result.output.find("\r\n"), std::string::npos)
                    << c.name << " " << form.name;
            }
        }
    }
}

TEST(ConvertFile, FontFormWrapsEachCuesText) {
    // Plain ASCII gets UTF-8 inserts in this form: players read it as UTF-8.
    const std::string open = "<font face=\"" + kHeiti + "\" size=\"30\">";
    const std::string promo = "<font face=\"" + kSongti + "\" size=\"32\">" + kCaption1 + "</font>";
    const std::vector<LineEndCase> cases = {
        {"two cues", kTwoCues,
         "1\r\n00:00:01,000 --> 00:00:04,000\r\n" + promo + "\r\n" + open +
             "Hello</font>\r\n\r\n2\r\n00:00:05,000 --> 00:00:06,000\r\n" + open +
             "Bye</font>\r\n"},
        {"several lines, no blank line before the next index",
         "00:00:01,000 --> x\r\nA\r\nB\r\n2\r\n00:00:02,000 --> x\r\nC",
         "00:00:01,000 --> x\r\n" + promo + "\r\n" + open + "A\r\nB</font>\r\n2\r\n" +
             "00:00:02,000 --> x\r\n" + open + "C</font>"},
        {"a number in the text stays in it", "00:00:01,000 --> x\r\n42\r\nA\r\n",
         "00:00:01,000 --> x\r\n" + promo + "\r\n" + open + "42\r\nA</font>\r\n"},
        {"empty cue", "00:00:01,000 --> x\r\n\r\n", "00:00:01,000 --> x\r\n" + promo + "\r\n\r\n"},
        {"text before any timing line is left alone", "A\r\n", "A\r\n"},
    };
    for (const LineEndCase& c : cases) {
        const ConvertedOutput result = convert_file(c.text, with_form(Form::font));
        EXPECT_EQ(result.output, c.output) << c.name;
    }
    // A GBK text gets GBK inserts.
    const ConvertedOutput gbk =
        convert_file("00:00:01,000 --> x\r\n\xC4\xE3\r\n", with_form(Form::font));
    EXPECT_EQ(gbk.output, "00:00:01,000 --> x\r\n<font face=\"\xCB\xCE\xCC\xE5\" size=\"32\">" +
                              kCaption1 +
                              "</font>\r\n<font face=\"\xBA\xDA\xCC\xE5\" size=\"30\">" +
                              "\xC4\xE3</font>\r\n");
    // LF file, UTF-8, no captions.
    ConversionOptions options = with_form(Form::font);
    options.line_ends = LineEnds::any;
    options.captions = false;
    options.size = "40";
    const ConvertedOutput lf = convert_file("00:00:01,000 --> x\n" + kZhong + "\n", options);
    EXPECT_EQ(lf.output, "00:00:01,000 --> x\n<font face=\"" + kHeiti + "\" size=\"40\">" + kZhong +
                             "</font>\n");
}

TEST(ConvertFile, AssFormIsAScriptWithTheBiggerStyle) {
    ConversionOptions options = with_form(Form::ass);
    options.outline = {0x12, 0x34, 0x56};
    // GBK in, UTF-8 with BOM out: 你好 in GBK is C4 E3 BA C3.
    const std::string text =
        "1\r\n00:00:01,000 --> 00:00:04,005\r\n\xC4\xE3\xBA\xC3\r\n<i>World</i>\r\n\r\n2\r\n"
        "01:00:05.5 --> 01:00:06,994\r\n{\\an8}<font color=\"#FF8000\">Bye</font>\r\n";
    const ConvertedOutput result = convert_file(text, options);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.count, 2);
    const std::string& out = result.output;
    EXPECT_TRUE(
        out.starts_with(kBom + "[Script Info]\r\n" + std::string("; Enlarged by BigSub") + "\r\n"));
    EXPECT_TRUE(is_bigsub_script(out));
    EXPECT_TRUE(is_valid_utf8(out));
    for (const std::string& part : {
             std::string("PlayResX: 384\r\nPlayResY: 288\r\n"),
             "\r\nStyle: Default," + kHeiti + ",30,&H00FFFFFF,&H000000FF,&H00563412,",
             "\r\nDialogue: 0,0:00:01.00,0:00:04.01,Default,,0,0,0,,{\\fn" + kSongti + "\\fs32}" +
                 kCaption1 + "\\N{\\r}\xE4\xBD\xA0\xE5\xA5\xBD\\N{\\i1}World{\\i0}\r\n",
             std::string("\r\nDialogue: 0,1:00:05.50,1:00:06.99,Default,,0,0,0,,"
                         "{\\an8}{\\c&H0080FF&}Bye{\\c}\r\n"),
         }) {
        EXPECT_NE(out.find(part), std::string::npos) << part;
    }
    EXPECT_TRUE(out.ends_with("{\\c}\r\n"));
}

TEST(ConvertFile, AssFormTakesTheLegibilityOptions) {
    const std::string srt = "1\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\n";
    const auto style_of = [&srt](const AssLook& look) {
        ConversionOptions options = with_form(Form::ass);
        options.look = look;
        const std::string out = convert_file(srt, options).output;
        const std::size_t at = out.find("Style: Default,");
        return out.substr(at, out.find('\r', at) - at);
    };
    // Unset: the form's own style.
    EXPECT_EQ(style_of({}), "Style: Default," + kHeiti +
                                ",30,&H00FFFFFF,&H000000FF,&H00D22C01,&H80000000,0,0,0,0,100,100,0,"
                                "0,1,2,1,2,10,10,10,1");
    AssLook look;
    look.outline = 3;
    look.shadow = 0;
    look.box = AssBox::opaque;
    look.margin = 40;
    // A box is border style 3, in the box's colour; the margin raises it.
    EXPECT_EQ(style_of(look), "Style: Default," + kHeiti +
                                  ",30,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,"
                                  "0,0,3,3,0,2,10,10,40,1");
}

TEST(ConvertFile, AssFormTurnsSrtMarkupIntoTags) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<b>a</b><U>b</U><s>c</s>", "{\\b1}a{\\b0}{\\u1}b{\\u0}{\\s1}c{\\s0}"},
        {"<font face='Arial' size=20 color=00ff00>x</font>y",
         "{\\fnArial\\fs20\\c&H00FF00&}x{\\fn\\fs\\c}y"},
        {"<font color=\"red\">x</font>", "x"},                     // a named colour is dropped
        {"a < b > c <span>d</span>", "a < b > c <span>d</span>"},  // not markup: kept
        {"<i>open", "{\\i1}open"},
        {"</font>stray", "stray"},
        {"<font color=\"#0000FF\">", "{\\c&HFF0000&}"},
        {"a<", "a<"},
    };
    for (const auto& [srt, ass] : cases) {
        const ConvertedOutput result =
            convert_file("0\r\n0\r\n00:00:01,000 --> 00:00:02,000\r\n" + srt + "\r\n", [] {
                ConversionOptions o = with_form(Form::ass);
                o.captions = false;
                return o;
            }());
        EXPECT_TRUE(result.output.ends_with(",Default,,0,0,0,," + ass + "\r\n"))
            << srt << "\n"
            << result.output.substr(result.output.rfind("Dialogue"));
    }
}

// Every form puts the captions at the 1st, 157th, 486th, 713th and 1051st
// cue, each on one line of its own: what the captions add grows exactly
// there, and nowhere else, however long the file.
TEST(ConvertFile, CaptionsGoToTheSameCuesInEveryForm) {
    for (const PromoCaption& caption : promo_captions) {
        EXPECT_EQ(caption.text.find_first_of(std::string("\r\n\0", 3)), std::string_view::npos);
        EXPECT_EQ(caption.latin.find_first_of(std::string("\r\n\0", 3)), std::string_view::npos);
    }
    const auto cues = [](int count) {
        std::string text;
        for (int i = 1; i <= count; ++i) {
            text += std::to_string(i) + "\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\n\r\n";
        }
        return text;
    };
    for (const FormEntry& entry : kForms) {
        SCOPED_TRACE(entry.name);
        // What the captions add to a file of `count` cues.
        const auto added = [&](int count) {
            ConversionOptions options = with_form(entry.form);
            const std::size_t with = convert_file(cues(count), options).output.size();
            options.captions = false;
            return with - convert_file(cues(count), options).output.size();
        };
        for (const int cue : {1, 157, 486, 713, 1051}) {
            EXPECT_LT(added(cue - 1), added(cue)) << cue;
            EXPECT_EQ(added(cue), added(cue + 1)) << cue;
        }
        EXPECT_EQ(added(0), 0u);
        EXPECT_EQ(added(1100), added(1052));
    }
}

TEST(ConvertFile, NoCaptionsLeavesEveryCaptionOut) {
    std::string text;
    for (int i = 0; i < 1100; ++i) text += "00:00:01,000 --> 00:00:02,000\r\nA\r\n\r\n";
    for (const FormEntry& entry : kForms) {
        const Form form = entry.form;
        for (const std::string& input : {text, to_utf16(text, false)}) {
            ConversionOptions options = with_form(form);
            options.captions = false;
            const ConvertedOutput without = convert_file(input, options);
            options.captions = true;
            const ConvertedOutput with = convert_file(input, options);
            EXPECT_EQ(without.count, 1100);
            const std::string needle = input == text || entry.output == FormOutput::utf8_with_bom
                                           ? "bigsub.example"
                                           : std::string("b\0i", 3);
            EXPECT_EQ(without.output.find(needle), std::string::npos);
            EXPECT_NE(with.output.find(needle), std::string::npos);
        }
    }
    // Braces without captions: the timing block is the style tag alone.
    ConversionOptions options;
    options.captions = false;
    EXPECT_EQ(convert_file("00:00:01,000 x", options).output,
              "00:00:01,000 x\r\r\n" + std::string(kStyleTagDefault) + "\r\n");
}

// Each golden NAME.srt converts in every form, with the default options, to
// the bytes of NAME.FORM.expected. BIGSUB_REWRITE_GOLDEN=1 in the
// environment writes them afresh instead, for a change of output made on
// purpose (then read the difference before committing it).
// tests/golden: NAME.srt, one per code page (made with iconv and Python's
// codecs, not ours), and NAME.FORM[.OPTION...].expected, what converting it
// in FORM with the options its name gives writes: size-N, no-captions,
// outline-RRGGBB, font-NAME. Every NAME.srt has one for each form without
// options. BIGSUB_REWRITE_GOLDEN=1 writes them anew.
std::optional<ConversionOptions> options_from_golden_name(std::string_view name) {
    // NAME.FORM.OPTION....expected
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t end = std::min(name.find('.', start), name.size());
        parts.emplace_back(name.substr(start, end - start));
        start = end + 1;
    }
    if (parts.size() < 3 || parts.back() != "expected") return std::nullopt;
    const std::optional<Form> form = form_named(parts[1]);
    if (!form) return std::nullopt;
    ConversionOptions options = with_form(*form);
    for (std::size_t i = 2; i + 1 < parts.size(); ++i) {
        const std::string& option = parts[i];
        if (option.starts_with("size-")) {
            options.size = option.substr(5);
        } else if (option == "no-captions") {
            options.captions = false;
        } else if (option.starts_with("outline-") && rgb_from_hex(option.substr(8))) {
            options.outline = *rgb_from_hex(option.substr(8));
        } else if (option.starts_with("font-")) {
            options.font = option.substr(5);
        } else {
            return std::nullopt;
        }
    }
    return options;
}

TEST(ConvertFile, GoldenFilesInEveryForm) {
    namespace fs = std::filesystem;
    const auto read = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const char* rewrite = std::getenv("BIGSUB_REWRITE_GOLDEN");
    const bool rewriting = rewrite != nullptr && std::string_view(rewrite) == "1";
    std::size_t compared = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(BIGSUB_GOLDEN_DIR)) {
        if (entry.path().extension() == ".srt") {
            for (const FormEntry& form : kForms) {
                const fs::path expected =
                    fs::path(entry.path()).replace_extension(std::string(form.name) + ".expected");
                if (rewriting && !fs::exists(expected)) std::ofstream(expected, std::ios::binary);
                EXPECT_TRUE(fs::exists(expected)) << expected;
            }
        }
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(BIGSUB_GOLDEN_DIR)) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".expected")) continue;
        const std::optional<ConversionOptions> options = options_from_golden_name(name);
        ASSERT_TRUE(options.has_value()) << "cannot read the options of " << name;
        const fs::path input =
            entry.path().parent_path() / (name.substr(0, name.find('.')) + ".srt");
        const ConvertedOutput result = convert_file(read(input), *options);
        ASSERT_TRUE(result.ok) << name << result.error;
        if (rewriting) {
            std::ofstream(entry.path(), std::ios::binary) << result.output;
            continue;
        }
        EXPECT_EQ(result.output, read(entry.path())) << name;
        ++compared;
    }
    if (!rewriting) {
        EXPECT_GT(compared, 0u);
    }
}

TEST(ConversionOptions, NamesAndColoursAreReadStrictly) {
    EXPECT_EQ(form_named("font"), Form::font);
    EXPECT_EQ(form_named("Font"), std::nullopt);
    EXPECT_EQ(line_ends_named("any"), LineEnds::any);
    EXPECT_EQ(line_ends_named("lf"), std::nullopt);
    const auto rgb = rgb_from_hex("012cD2");
    ASSERT_TRUE(rgb);
    EXPECT_EQ(rgb->red, 0x01);
    EXPECT_EQ(rgb->green, 0x2C);
    EXPECT_EQ(rgb->blue, 0xD2);
    for (const char* bad : {"", "12345", "1234567", "#12345", "12345g"}) {
        EXPECT_EQ(rgb_from_hex(bad), std::nullopt) << bad;
    }
}

}  // namespace
}  // namespace bigsub
