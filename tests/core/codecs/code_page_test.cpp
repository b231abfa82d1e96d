// Code pages: detection, decoding and encoding, and every output form on
// real-looking text in each (the bytes were made with the system's iconv
// and Python's codecs, not with ours).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/codecs/codec.h"
#include "core/codecs/encoding.h"
#include "core/forms/file_conversion.h"
#include "core/forms/forms.h"
#include "core/layout/line_breaks.h"
#include "core/text/line_reader.h"

namespace bigsub {
namespace {

struct CodePageCase {
    const char* name;
    Encoding encoding;
    std::string bytes;  // the file, in its code page
    std::string utf8;   // the same text in UTF-8
};

const std::vector<CodePageCase> kCases = {
    {"GBK Chinese", Encoding::gbk,
     "1\r\n00:00:01,000 --> "
     "00:00:03,"
     "000\r\n\xC4\xE3\xBA\xC3\xA3\xAC\xCE\xD2\xC3\xC7\xD7\xDF\xB0\xC9\xA1\xA3\r\n\r\n2\r\n00:00:04,"
     "000 --> "
     "00:00:06,"
     "000\r\n\xD5\xE2\xCA\xC7\xCA\xB2\xC3\xB4\xA3\xBF\xCE\xD2\xB2\xBB\xD6\xAA\xB5\xC0\xA1\xA3\r\n",
     "1\r\n00:00:01,000 --> "
     "00:00:03,"
     "000\r\n\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE6\x88\x91\xE4\xBB\xAC\xE8\xB5\xB0\xE5\x90\xA7"
     "\xE3\x80\x82\r\n\r\n2\r\n00:00:04,000 --> "
     "00:00:06,"
     "000\r\n\xE8\xBF\x99\xE6\x98\xAF\xE4\xBB\x80\xE4\xB9\x88\xEF\xBC\x9F\xE6\x88\x91\xE4\xB8\x8D"
     "\xE7\x9F\xA5\xE9\x81\x93\xE3\x80\x82\r\n"},
    {"GBK English with a thank-you that pairs like UTF-8", Encoding::gbk,
     "1\n00:00:01,000 --> 00:00:03,000\nThank you, \xD0\xBB\xD0\xBB!\n\n2\n00:00:04,000 --> "
     "00:00:06,000\nSee you tomorrow.\n",
     "1\n00:00:01,000 --> 00:00:03,000\nThank you, \xE8\xB0\xA2\xE8\xB0\xA2!\n\n2\n00:00:04,000 "
     "--> 00:00:06,000\nSee you tomorrow.\n"},
    {"GBK English asking why, pairs like UTF-8", Encoding::gbk,
     "1\n00:00:01,000 --> 00:00:03,000\nWhy? \xCE\xAA\xCA\xB2\xC3\xB4\n",
     "1\n00:00:01,000 --> 00:00:03,000\nWhy? \xE4\xB8\xBA\xE4\xBB\x80\xE4\xB9\x88\n"},
    {"GB18030 with a four-byte character", Encoding::gb18030,
     "1\r\n00:00:01,000 --> 00:00:03,000\r\n\xC4\xE3\xBA\xC3\x94"
     "9\xFC"
     "6\xC5\xF3\xD3\xD1\r\n",
     "1\r\n00:00:01,000 --> "
     "00:00:03,000\r\n\xE4\xBD\xA0\xE5\xA5\xBD\xF0\x9F\x98\x80\xE6\x9C\x8B\xE5\x8F\x8B\r\n"},
    {"Big5 traditional Chinese", Encoding::big5,
     "1\r\n00:00:01,000 --> 00:00:03,000\r\n\xA7"
     "A\xAD\xCC\xA6n\xA1"
     "A\xA7\xDA\xAD\xCC\xA8\xAB\xA7"
     "a\xA1"
     "C\r\n\r\n2\r\n00:00:04,000 --> "
     "00:00:06,000\r\n\xB3o\xACO\xA4\xB0\xBB\xF2\xA1H\xA7\xDA\xA4\xA3\xAA\xBE\xB9"
     "D\xA1"
     "C\r\n",
     "1\r\n00:00:01,000 --> "
     "00:00:03,"
     "000\r\n\xE4\xBD\xA0\xE5\x80\x91\xE5\xA5\xBD\xEF\xBC\x8C\xE6\x88\x91\xE5\x80\x91\xE8\xB5\xB0"
     "\xE5\x90\xA7\xE3\x80\x82\r\n\r\n2\r\n00:00:04,000 --> "
     "00:00:06,"
     "000\r\n\xE9\x80\x99\xE6\x98\xAF\xE4\xBB\x80\xE9\xBA\xBC\xEF\xBC\x9F\xE6\x88\x91\xE4\xB8\x8D"
     "\xE7\x9F\xA5\xE9\x81\x93\xE3\x80\x82\r\n"},
    {"Shift_JIS with half-width kana at a line end", Encoding::shift_jis,
     "1\r\n00:00:01,000 --> 00:00:03,000\r\n\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\x81"
     "A\x8C\xB3\x8B"
     "C\x82\xC5\x82\xB7\x82\xA9\x81H\xB6\xC5\r\n\r\n2\r\n00:00:04,000 --> "
     "00:00:06,"
     "000\r\n\x82\xA0\x82\xE8\x82\xAA\x82\xC6\x82\xA4\x82\xB2\x82\xB4\x82\xA2\x82\xDC\x82\xB7\x81"
     "B\xBF\xC9\xC4\xB5\xD8\r\n",
     "1\r\n00:00:01,000 --> "
     "00:00:03,"
     "000\r\n\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\xE3\x80\x81\xE5\x85\x83"
     "\xE6\xB0\x97\xE3\x81\xA7\xE3\x81\x99\xE3\x81\x8B\xEF\xBC\x9F\xEF\xBD\xB6\xEF\xBE\x85\r\n\r\n2"
     "\r\n00:00:04,000 --> "
     "00:00:06,"
     "000\r\n\xE3\x81\x82\xE3\x82\x8A\xE3\x81\x8C\xE3\x81\xA8\xE3\x81\x86\xE3\x81\x94\xE3\x81\x96"
     "\xE3\x81\x84\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82\xEF\xBD\xBF\xEF\xBE\x89\xEF\xBE\x84\xEF\xBD"
     "\xB5\xEF\xBE\x98\r\n"},
    {"EUC-KR Korean", Encoding::euc_kr,
     "1\r\n00:00:01,000 --> 00:00:03,000\r\n\xBE\xC8\xB3\xE7\xC7\xCF\xBC\xBC\xBF\xE4, "
     "\xBF\xA9\xB7\xAF\xBA\xD0.\r\n\r\n2\r\n00:00:04,000 --> "
     "00:00:06,000\r\n\xBF\xEC\xB8\xAE\xB4\xC2 \xC1\xF6\xB1\xDD \xB0\xA1\xBE\xDF "
     "\xC7\xD8\xBF\xE4.\r\n",
     "1\r\n00:00:01,000 --> "
     "00:00:03,000\r\n\xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94, "
     "\xEC\x97\xAC\xEB\x9F\xAC\xEB\xB6\x84.\r\n\r\n2\r\n00:00:04,000 --> "
     "00:00:06,000\r\n\xEC\x9A\xB0\xEB\xA6\xAC\xEB\x8A\x94 \xEC\xA7\x80\xEA\xB8\x88 "
     "\xEA\xB0\x80\xEC\x95\xBC \xED\x95\xB4\xEC\x9A\x94.\r\n"},
    {"windows-1252 French, an accent before CR", Encoding::windows_1252,
     "1\r\n00:00:01,000 --> 00:00:03,000\r\nC'est d\xE9j\xE0 l'\xE9t\xE9, ma "
     "ch\xE9rie\r\n\r\n2\r\n00:00:04,000 --> 00:00:06,000\r\nJe suis all\xE9 au caf\xE9\r\n",
     "1\r\n00:00:01,000 --> 00:00:03,000\r\nC'est d\xC3\xA9j\xC3\xA0 l'\xC3\xA9t\xC3\xA9, ma "
     "ch\xC3\xA9rie\r\n\r\n2\r\n00:00:04,000 --> 00:00:06,000\r\nJe suis all\xC3\xA9 au "
     "caf\xC3\xA9\r\n"},
    {"windows-1250 Czech", Encoding::windows_1250,
     "1\r\n00:00:01,000 --> 00:00:03,000\r\nNe\xE6"
     "e to b\xFDt jednoduch\xE9, \xF8"
     "ekl jsem.\r\n\r\n2\r\n00:00:04,000 --> 00:00:06,000\r\nP\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD "
     "k\xF9\xF2 \xFAp\xECl \xEF\xE1"
     "belsk\xE9 \xF3"
     "dy.\r\n",
     "1\r\n00:00:01,000 --> 00:00:03,000\r\nNe\xC4\x87"
     "e to b\xC3\xBDt jednoduch\xC3\xA9, \xC5\x99"
     "ekl jsem.\r\n\r\n2\r\n00:00:04,000 --> 00:00:06,000\r\nP\xC5\x99\xC3\xADli\xC5\xA1 "
     "\xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88 \xC3\xBAp\xC4\x9Bl \xC4\x8F\xC3\xA1"
     "belsk\xC3\xA9 \xC3\xB3"
     "dy.\r\n"},
    {"windows-1251 Russian", Encoding::windows_1251,
     "1\n00:00:01,000 --> 00:00:03,000\n\xCF\xF0\xE8\xE2\xE5\xF2, \xEA\xE0\xEA "
     "\xE4\xE5\xEB\xE0?\n\n2\n00:00:04,000 --> 00:00:06,000\n\xDF \xED\xE5 \xE7\xED\xE0\xFE, "
     "\xF7\xF2\xEE \xF1\xEA\xE0\xE7\xE0\xF2\xFC.\n",
     "1\n00:00:01,000 --> 00:00:03,000\n\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, "
     "\xD0\xBA\xD0\xB0\xD0\xBA \xD0\xB4\xD0\xB5\xD0\xBB\xD0\xB0?\n\n2\n00:00:04,000 --> "
     "00:00:06,000\n\xD0\xAF \xD0\xBD\xD0\xB5 \xD0\xB7\xD0\xBD\xD0\xB0\xD1\x8E, "
     "\xD1\x87\xD1\x82\xD0\xBE \xD1\x81\xD0\xBA\xD0\xB0\xD0\xB7\xD0\xB0\xD1\x82\xD1\x8C.\n"},
    {"KOI8-R Russian", Encoding::koi8_r,
     "1\n00:00:01,000 --> 00:00:03,000\n\xF0\xD2\xC9\xD7\xC5\xD4, \xCB\xC1\xCB "
     "\xC4\xC5\xCC\xC1?\n\n2\n00:00:04,000 --> 00:00:06,000\n\xF1 \xCE\xC5 \xDA\xCE\xC1\xC0, "
     "\xDE\xD4\xCF \xD3\xCB\xC1\xDA\xC1\xD4\xD8.\n",
     "1\n00:00:01,000 --> 00:00:03,000\n\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, "
     "\xD0\xBA\xD0\xB0\xD0\xBA \xD0\xB4\xD0\xB5\xD0\xBB\xD0\xB0?\n\n2\n00:00:04,000 --> "
     "00:00:06,000\n\xD0\xAF \xD0\xBD\xD0\xB5 \xD0\xB7\xD0\xBD\xD0\xB0\xD1\x8E, "
     "\xD1\x87\xD1\x82\xD0\xBE \xD1\x81\xD0\xBA\xD0\xB0\xD0\xB7\xD0\xB0\xD1\x82\xD1\x8C.\n"},
    {"windows-1253 Greek", Encoding::windows_1253,
     "1\r\n00:00:01,000 --> 00:00:03,000\r\n\xC3\xE5\xE9\xE1 \xF3\xEF\xF5, \xF4\xE9 "
     "\xEA\xDC\xED\xE5\xE9\xF2;\r\n\r\n2\r\n00:00:04,000 --> 00:00:06,000\r\n\xC4\xE5\xED "
     "\xEE\xDD\xF1\xF9 \xF4\xE9 \xED\xE1 \xF0\xF9.\r\n",
     "1\r\n00:00:01,000 --> 00:00:03,000\r\n\xCE\x93\xCE\xB5\xCE\xB9\xCE\xB1 "
     "\xCF\x83\xCE\xBF\xCF\x85, \xCF\x84\xCE\xB9 "
     "\xCE\xBA\xCE\xAC\xCE\xBD\xCE\xB5\xCE\xB9\xCF\x82;\r\n\r\n2\r\n00:00:04,000 --> "
     "00:00:06,000\r\n\xCE\x94\xCE\xB5\xCE\xBD \xCE\xBE\xCE\xAD\xCF\x81\xCF\x89 \xCF\x84\xCE\xB9 "
     "\xCE\xBD\xCE\xB1 \xCF\x80\xCF\x89.\r\n"},
};

// The non-blank lines of a UTF-8 text that are not index or timing lines.
std::vector<std::string> caption_lines(const std::string& utf8) {
    std::vector<std::string> lines;
    LineReader reader(utf8, LineEnds::any, false);
    std::string_view line, end;
    while (reader.next(line, end)) {
        if (line.empty() || line.find("-->") != line.npos ||
            line.find_first_not_of("0123456789") == line.npos) {
            continue;
        }
        lines.emplace_back(line);
    }
    return lines;
}

TEST(CodePages, AreDetectedAndDecodedAndEncodedBack) {
    for (const CodePageCase& c : kCases) {
        const Codec& codec = codec_of(c.encoding);
        EXPECT_EQ(detect_encoding(c.bytes), c.encoding) << c.name;
        EXPECT_TRUE(is_well_formed(codec, c.bytes)) << c.name;
        EXPECT_EQ(decode_to_utf8(codec, c.bytes), c.utf8) << c.name;
        EXPECT_EQ(encode_from_utf8(codec, c.utf8), c.bytes) << c.name;
    }
}

// regression: a GBK character whose second byte is below 0x80 (憑 is 91 7B)
// broke the runs of high bytes, and the Chinese read as plausible Cyrillic
TEST(CodePages, GbkWithTrailBytesBelow0x80StaysGbk) {
    const std::string gbk =
        "1\r\n00:00:01,000 --> 00:00:02,000\r\n\x91{\xC4\xE3\xA3\xAC\xCE\xD2"
        "\xC3\xC7\xD7\xDF\xB0\xC9\xA1\xA3\r\n";
    EXPECT_EQ(detect_encoding(gbk), Encoding::gbk);
    EXPECT_EQ(detect_encoding("{\\fs20}\x91{\xD7\x43 \xC4\xE3\xBA\xC3\r\n"), Encoding::gbk);
}

// Files that were read in the wrong code page: each must read as its own
// code page reads it (two code pages that read it alike are both right).
struct ReadCase {
    const char* name;
    std::string bytes;
    std::string utf8;
    std::vector<Encoding> right;
};

const std::vector<ReadCase> kReadCases = {
    {"Hebrew ISO-8859-8, not Cyrillic",
     "1\r\n00:00:01,000 --> 00:00:03,000\r\n\xF9\xEC\xE5\xED, \xEE\xE4 \xF9\xEC\xE5\xEE\xEA "
     "\xE4\xE9\xE5\xED?\r\n\r\n2\r\n00:00:04,000 --> 00:00:06,000\r\n\xE0\xF0\xE9 \xEC\xE0 "
     "\xE9\xE5\xE3\xF2 \xEE\xE4 \xEC\xE5\xEE\xF8 \xEC\xEA.\r\n",
     "1\r\n00:00:01,000 --> 00:00:03,000\r\n\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D, \xD7\x9E\xD7\x94 "
     "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9E\xD7\x9A \xD7\x94\xD7\x99\xD7\x95\xD7\x9D?\r\n\r\n2\r\n00:"
     "00:04,000 --> 00:00:06,000\r\n\xD7\x90\xD7\xA0\xD7\x99 \xD7\x9C\xD7\x90 "
     "\xD7\x99\xD7\x95\xD7\x93\xD7\xA2 \xD7\x9E\xD7\x94 \xD7\x9C\xD7\x95\xD7\x9E\xD7\xA8 "
     "\xD7\x9C\xD7\x9A.\r\n",
     {Encoding::iso_8859_8, Encoding::windows_1255}},
    {"Hungarian ISO-8859-2: its \xC5\x91 is no \xC3\xB5",
     "1\n00:00:01,000 --> 00:00:03,000\n\xD5 is j\xF6n vel\xFCnk, de el\xF5tte eszik.\n\n2\n00:00:"
     "04,000 --> 00:00:06,000\nSz\xF5l\xF5t \xE9s h\xFBt\xF5t vett\xFCnk tegnap.\n",
     "1\n00:00:01,000 --> 00:00:03,000\n\xC5\x90 is j\xC3\xB6n vel\xC3\xBCnk, de el\xC5\x91tte "
     "eszik.\n\n2\n00:00:04,000 --> 00:00:06,000\nSz\xC5\x91l\xC5\x91t \xC3\xA9s "
     "h\xC5\xB1t\xC5\x91t vett\xC3\xBCnk tegnap.\n",
     {Encoding::iso_8859_2, Encoding::windows_1250}},
    {"English windows-1252 with one degree sign, not GBK",
     "1\r\n00:00:01,000 --> 00:00:03,000\r\nIt's 84\xB0"
     "F outside.\r\n\r\n2\r\n00:00:04,000 --> 00:00:06,000\r\nTake some water with you.\r\n",
     "1\r\n00:00:01,000 --> 00:00:03,000\r\nIt's 84\xC2\xB0"
     "F outside.\r\n\r\n2\r\n00:00:04,000 --> 00:00:06,000\r\nTake some water with you.\r\n",
     {Encoding::windows_1252, Encoding::iso_8859_15}},
    {"English windows-1252 with two lone high bytes, not GBK",
     "1\n00:00:01,000 --> 00:00:03,000\nIt\x92s 84\xB0"
     "F outside.\n",
     "1\n00:00:01,000 --> 00:00:03,000\nIt\xE2\x80\x99s 84\xC2\xB0"
     "F outside.\n",
     {Encoding::windows_1252}},
};

TEST(CodePages, HardFilesReadAsTheirOwnCodePageReadsThem) {
    for (const ReadCase& c : kReadCases) {
        const Encoding detected = detect_encoding(c.bytes);
        EXPECT_NE(std::find(c.right.begin(), c.right.end(), detected), c.right.end())
            << c.name << ": " << encoding_name(detected);
        EXPECT_EQ(decode_to_utf8(codec_of(detected), c.bytes), c.utf8) << c.name;
    }
}

// On a system whose code page is another (Windows's first guess), files in
// other code pages are still read as theirs, and its own as its own.
TEST(CodePages, TheSystemsCodePageIsOnlyTheFirstGuess) {
    for (const Encoding system :
         {Encoding::windows_1252, Encoding::windows_1251, Encoding::big5, Encoding::shift_jis}) {
        for (const CodePageCase& c : kCases) {
            if (c.encoding == Encoding::gbk || c.encoding == Encoding::gb18030) continue;
            const Encoding detected = detect_encoding(c.bytes, system);
            EXPECT_EQ(decode_to_utf8(codec_of(detected), c.bytes), c.utf8)
                << c.name << " on a " << encoding_name(system)
                << " system: " << encoding_name(detected);
        }
        for (const ReadCase& c : kReadCases) {
            const Encoding detected = detect_encoding(c.bytes, system);
            EXPECT_EQ(decode_to_utf8(codec_of(detected), c.bytes), c.utf8)
                << c.name << " on a " << encoding_name(system) << " system";
        }
    }
}

// A converted file is read in the code page its original was: what BigSub
// inserts never tips the balance (half-width kana at the end of a
// Shift_JIS text, a degree sign in an English one).
TEST(CodePages, ConvertingKeepsWhatAFileIsReadAs) {
    std::vector<std::string> originals;
    for (const CodePageCase& c : kCases) originals.push_back(c.bytes);
    for (const ReadCase& c : kReadCases) originals.push_back(c.bytes);
    for (const std::string& original : originals) {
        const Encoding before = detect_encoding(original);
        for (const FormEntry& form : kForms) {
            if (form.output != FormOutput::file_encoding) continue;
            ConversionOptions options;
            options.form = form.form;
            const ConvertedOutput once = convert_file(original, options);
            ASSERT_TRUE(once.ok) << once.error;
            EXPECT_EQ(encoding_name(detect_encoding(once.output)), encoding_name(before))
                << form.name << ": " << original;
        }
    }
}

// Chinese GBK with a few bytes no GBK character has (80 or FF, a lead
// byte before ASCII, half a character lost) is still GBK: the rest reads
// clearly as Chinese.
TEST(CodePages, GbkWithAFewStrayBytesStaysGbk) {
    // 我们明天早上八点在车站见面。 / 你为什么不告诉我真相？ / 医生说他的情况已经稳定了。
    const std::string lines[] = {
        "\xCE\xD2\xC3\xC7\xC3\xF7\xCC\xEC\xD4\xE7\xC9\xCF\xB0\xCB\xB5\xE3\xD4\xDA\xB3\xB5\xD5\xBE"
        "\xBC\xFB\xC3\xE6\xA1\xA3",
        "\xC4\xE3\xCE\xAA\xCA\xB2\xC3\xB4\xB2\xBB\xB8\xE6\xCB\xDF\xCE\xD2\xD5\xE6\xCF\xE0\xA3\xBF",
        "\xD2\xBD\xC9\xFA\xCB\xB5\xCB\xFB\xB5\xC4\xC7\xE9\xBF\xF6\xD2\xD1\xBE\xAD\xCE\xC8\xB6\xA8"
        "\xC1\xCB\xA1\xA3",
    };
    for (const int cues : {1, 3, 12}) {
        std::string text;
        for (int i = 0; i < cues; ++i) {
            text += std::to_string(i + 1) + "\r\n00:00:0" + std::to_string(i % 10) +
                    ",000 --> 00:00:0" + std::to_string(i % 10) + ",900\r\n" + lines[i % 3] +
                    "\r\n\r\n";
        }
        ASSERT_EQ(detect_encoding(text), Encoding::gbk);
        // One stray byte in about every forty, at every place in turn.
        std::uint32_t seed = 23;
        const auto next = [&seed](std::uint32_t below) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) % below;
        };
        for (std::size_t first = 0; first < text.size(); first += 3) {
            std::string spoiled = text;
            for (std::size_t at = first; at < spoiled.size(); at += 30 + next(20)) {
                switch (next(4)) {
                    case 0:
                        spoiled.insert(at, 1, '\x80');
                        break;
                    case 1:
                        spoiled.insert(at, 1, '\xFF');
                        break;
                    case 2:
                        spoiled.insert(at, "\xC4 ");
                        break;
                    default:
                        spoiled.erase(at, 1);
                }
            }
            EXPECT_EQ(encoding_name(detect_encoding(spoiled)), "GBK") << cues << " " << first;
        }
    }
}

TEST(CodePages, EveryFormKeepsEveryCaptionAndStaysValidInItsCodePage) {
    for (const CodePageCase& c : kCases) {
        const Codec& codec = codec_of(c.encoding);
        for (const FormEntry& form : kForms) {
            ConversionOptions options;
            options.form = form.form;
            const ConvertedOutput result = convert_file(c.bytes, options);
            ASSERT_TRUE(result.ok) << c.name << " " << form.name << " " << result.error;
            EXPECT_EQ(result.encoding, c.encoding) << c.name;
            EXPECT_EQ(result.count, 2 - (c.utf8.find("\n2\n") == std::string::npos &&
                                         c.utf8.find("\n2\r\n") == std::string::npos))
                << c.name << " " << form.name;
            // Read back in the encoding it was written in.
            const bool script = form.output == FormOutput::utf8_with_bom;
            if (!script) {
                EXPECT_TRUE(is_well_formed(codec, result.output)) << c.name << " " << form.name;
            } else {
                EXPECT_TRUE(is_valid_utf8(result.output)) << c.name;
            }
            std::string back =
                script ? result.output.substr(3) : decode_to_utf8(codec, result.output);
            // A line too wide for the picture comes back whole without its breaks.
            for (const std::string_view mark : {kSrtBreak, std::string_view("\\N")}) {
                for (std::size_t at; (at = back.find(mark)) != std::string::npos;) {
                    back.erase(at, mark.size());
                }
            }
            for (const std::string& line : caption_lines(c.utf8)) {
                EXPECT_NE(back.find(line), std::string::npos)
                    << c.name << " " << form.name << ": lost " << line;
            }
        }
    }
}

TEST(CodePages, InsertsFallBackToWhatTheCodePageHolds) {
    const std::string french =
        "1\r\n00:00:01,000 --> x\r\nD\xE9j\xE0 vu, caf\xE9 \xE0 l'\xE9t\xE9\r\n";
    const ConvertedOutput braces = convert_file(french, ConversionOptions{});
    ASSERT_EQ(braces.encoding, Encoding::windows_1252);
    // 黑体 and 宋体 have no place in windows-1252: their Latin names do.
    EXPECT_NE(braces.output.find("{\\3c&Hd22c01&}{\\fnSimHei\\fs30}\r\n"), std::string::npos);
    EXPECT_NE(braces.output.find("{}{\\fnSimSun\\fs32}BigSub https://bigsub.example\r\n"),
              std::string::npos);
    // Big5 holds them, in its own bytes (黑 is B6 C2 there, BA DA in GBK).
    ConversionOptions big5;
    big5.encoding = Encoding::big5;
    const ConvertedOutput traditional = convert_file("00:00:01,000 --> x\r\n", big5);
    EXPECT_NE(traditional.output.find("\\fn\xB6\xC2"), std::string::npos);
    EXPECT_NE(decode_to_utf8(codec_of(Encoding::big5), traditional.output)
                  .find("\\fn\xE9\xBB\x91\xE4\xBD\x93\\fs30"),
              std::string::npos);
    // A caption in Chinese that the code page cannot hold comes in English.
    std::string many;
    for (int i = 0; i < 160; ++i) many += "00:00:01,000 --> x\r\nD\xE9j\xE0 \xE9t\xE9\r\n\r\n";
    EXPECT_NE(convert_file(many, ConversionOptions{}).output.find("BigSub batch command"),
              std::string::npos);
}

// Players and converters decode a Shift_JIS, Big5 or EUC-KR file with the
// strict code page (iconv's SHIFT_JIS, BIG5, EUC-KR), not Windows's
// extension of it: what BigSub inserts keeps to the strict one, or falls
// back to a name they can read. The bytes are iconv's.
TEST(CodePages, InsertsAreValidInTheStrictCodePagePlayersRead) {
    struct StrictCase {
        Encoding encoding;
        std::string style, promo;  // the first cue's inserted lines
    };
    const std::vector<StrictCase> cases = {
        // 黑 is only in Windows's extension of Shift_JIS (EE EC); 宋体 is 91 76 91 CC.
        {Encoding::shift_jis, "{\\3c&Hd22c01&}{\\fnSimHei\\fs30}",
         "{}{\\fn\x91\x76\x91\xCC\\fs32}BigSub https://bigsub.example"},
        {Encoding::big5, "{\\3c&Hd22c01&}{\\fn\xB6\xC2\xCA\x5E\\fs30}",
         "{}{\\fn\xA7\xBA\xCA\x5E\\fs32}BigSub https://bigsub.example"},
        // KS X 1001 has 黑 (FD D9) but no 体.
        {Encoding::euc_kr, "{\\3c&Hd22c01&}{\\fnSimHei\\fs30}",
         "{}{\\fnSimSun\\fs32}BigSub https://bigsub.example"},
    };
    std::string many;
    for (int i = 0; i < 160; ++i) many += "00:00:01,000 --> x\r\nA\r\n\r\n";
    for (const StrictCase& c : cases) {
        ConversionOptions options;
        options.encoding = c.encoding;
        const ConvertedOutput result = convert_file(many, options);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_TRUE(result.output.starts_with("00:00:01,000 --> x\r\r\n" + c.promo + "\r\n" +
                                              c.style + "\r\n"))
            << encoding_name(c.encoding) << ": " << result.output.substr(0, 120);
        // 批量命令 is in all three (EUC-KR: DD EB D5 E1 D9 A4 D6 B5).
        if (c.encoding == Encoding::euc_kr) {
            EXPECT_NE(result.output.find("BigSub \xDD\xEB\xD5\xE1\xD9\xA4\xD6\xB5 bigsub-cli"),
                      std::string::npos);
        }
    }
    // A font name given by the user is written only when the strict page
    // holds it.
    struct FontCase {
        Encoding encoding;
        const char* font;   // UTF-8
        const char* bytes;  // in the code page, or null when refused
    };
    const std::vector<FontCase> fonts = {
        {Encoding::shift_jis, "\xE2\x91\xA0", nullptr},     // ① (NEC's row, 87 40)
        {Encoding::shift_jis, "\xEF\xBD\x9E", nullptr},     // ～ (Windows's 81 60)
        {Encoding::shift_jis, "\xE3\x80\x9C", "\x81\x60"},  // 〜 (the strict 81 60)
        {Encoding::shift_jis, "\xE7\xA2\x81", "\x8C\xE9"},  // 碁
        {Encoding::big5, "\xEF\xB9\x8F", "\xA1\x5C"},       // ﹏
        {Encoding::euc_kr, "\xEB\x98\xA0", nullptr},        // 똠 (extended Hangul, 8C 63)
        {Encoding::euc_kr, "\xE2\x91\xA0", "\xA8\xE7"},     // ①
    };
    for (const FontCase& c : fonts) {
        ConversionOptions options;
        options.encoding = c.encoding;
        options.font = c.font;
        const ConvertedOutput result = convert_file("00:00:01,000 --> x\r\nA\r\n", options);
        EXPECT_EQ(result.ok, c.bytes != nullptr) << c.font;
        if (c.bytes != nullptr) {
            EXPECT_NE(result.output.find("\\fn" + std::string(c.bytes) + "\\fs30"),
                      std::string::npos)
                << c.font;
        }
    }
}

TEST(CodePages, NamedOnTheCommandLineByAnyOfTheirNames) {
    const std::vector<std::pair<const char*, Encoding>> names = {
        {"GBK", Encoding::gbk},
        {"cp936", Encoding::gbk},
        {"gb18030", Encoding::gb18030},
        {"BIG5", Encoding::big5},
        {"Shift_JIS", Encoding::shift_jis},
        {"sjis", Encoding::shift_jis},
        {"euc-kr", Encoding::euc_kr},
        {"windows-1252", Encoding::windows_1252},
        {"cp1250", Encoding::windows_1250},
        {"latin1", Encoding::windows_1252},
        {"ISO_8859_2", Encoding::iso_8859_2},
        {"koi8-r", Encoding::koi8_r},
        {"utf8", Encoding::utf8},
        {"UTF-16LE", Encoding::utf16le},
    };
    for (const auto& [name, encoding] : names) {
        const Codec* codec = codec_named(name);
        ASSERT_NE(codec, nullptr) << name;
        EXPECT_EQ(codec->encoding, encoding) << name;
    }
    EXPECT_EQ(codec_named("klingon"), nullptr);
    // Every row is found by its encoding, its name and each of its aliases,
    // and a Windows code-page number names one row only.
    for (const Codec& codec : all_codecs()) {
        EXPECT_EQ(&codec_of(codec.encoding), &codec) << codec.name;
        EXPECT_EQ(codec_named(codec.name), &codec) << codec.name;
        for (std::string_view aliases = codec.aliases; !aliases.empty();) {
            const std::size_t end = std::min(aliases.find(' '), aliases.size());
            EXPECT_EQ(codec_named(aliases.substr(0, end)), &codec) << aliases.substr(0, end);
            aliases.remove_prefix(std::min(end + 1, aliases.size()));
        }
        for (const Codec& other : all_codecs()) {
            if (&other != &codec && codec.windows_code_page != 0) {
                EXPECT_NE(other.windows_code_page, codec.windows_code_page) << codec.name;
            }
        }
        EXPECT_EQ(codec.stepping == Stepping::single_byte, codec.high != nullptr) << codec.name;
    }
}

TEST(CodePages, Utf16WithoutItsByteOrderMarkWhenNamed) {
    std::string text;
    append_utf16("00:00:01,000 --> 00:00:02,000\r\nA\r\n", false, text);
    ConversionOptions options;
    options.encoding = Encoding::utf16le;
    const ConvertedOutput result = convert_file(text, options);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.count, 1);
    EXPECT_TRUE(result.output.starts_with(text.substr(0, 58)));  // no BOM put before it
    EXPECT_TRUE(utf16_to_utf8(result.output, false).ok);
}

TEST(CodePages, Utf32IsRefusedByName) {
    for (const std::string& bytes : {std::string("\xFF\xFE\0\0"
                                                 "1\0\0\0",
                                                 8),
                                     std::string("\0\0\xFE\xFF\0\0\0"
                                                 "1",
                                                 8),
                                     std::string("1\0\0\0\r\0\0\0\n\0\0\0", 12)}) {
        const ConvertedOutput result = convert_file(bytes, ConversionOptions{});
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.error.find("UTF-32"), std::string::npos) << result.error;
    }
}

}  // namespace
}  // namespace bigsub
