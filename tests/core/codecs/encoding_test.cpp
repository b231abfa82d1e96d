#include "core/codecs/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bigsub {
namespace {

struct DetectCase {
    const char* name;
    std::string bytes;
    Encoding encoding;
};

TEST(DetectEncoding, ByByteOrderMarkThenByUtf8Validity) {
    const std::vector<DetectCase> cases = {
        {"empty", "", Encoding::gbk},
        {"ASCII only stays ANSI", "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n", Encoding::gbk},
        // UTF-8: 中文
        {"UTF-8 with a multi-byte character", "1\r\n\xE4\xB8\xAD\xE6\x96\x87\r\n", Encoding::utf8},
        {"UTF-8 four-byte character", "\xF0\x9F\x98\x80", Encoding::utf8},
        {"UTF-8 BOM, ASCII after it",
         "\xEF\xBB\xBF"
         "abc",
         Encoding::utf8_bom},
        {"UTF-8 BOM, invalid bytes after it", "\xEF\xBB\xBF\xBA\xDA", Encoding::utf8_bom},
        {"UTF-8 BOM alone", "\xEF\xBB\xBF", Encoding::utf8_bom},
        {"UTF-16LE BOM",
         std::string("\xFF\xFE"
                     "1\0",
                     4),
         Encoding::utf16le},
        {"UTF-16BE BOM",
         std::string("\xFE\xFF\0"
                     "1",
                     4),
         Encoding::utf16be},
        // GBK: 黑体
        {"GBK", "\xBA\xDA\xCC\xE5\r\n", Encoding::gbk},
        {"GBK that pairs like UTF-8 for a while, then not", "\xD6\xD0\xCE\xC4", Encoding::gbk},
        // A lone high byte is no evidence of a double-byte code page.
        {"lone continuation byte", "a\x80", Encoding::windows_1252},
        {"UTF-8 with a zero byte is still UTF-8", std::string("\xC3\xA9\0", 3), Encoding::utf8},
    };
    for (const DetectCase& c : cases) {
        EXPECT_EQ(detect_encoding(c.bytes), c.encoding) << c.name;
    }
    // What is not well-formed UTF-8 is never taken for it (what else these
    // few bytes are is anyone's guess).
    const std::vector<std::pair<const char*, std::string>> ill_formed = {
        {"cut-off UTF-8 sequence at the end", "ab\xE4\xB8"},
        {"overlong form", "\xC0\xAF"},
        {"overlong three-byte form", "\xE0\x80\xAF"},
        {"encoded surrogate", "\xED\xA0\x80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
    };
    for (const auto& [name, bytes] : ill_formed) {
        EXPECT_NE(detect_encoding(bytes), Encoding::utf8) << name;
        EXPECT_NE(detect_encoding(bytes + "\r\n\xC4\xE3\xBA\xC3"), Encoding::utf8) << name;
    }
}

TEST(Utf16, RoundTripsThroughUtf8InBothByteOrders) {
    // a, 中, U+1F600 (a surrogate pair), CR LF
    const std::string utf8 = "a\xE4\xB8\xAD\xF0\x9F\x98\x80\r\n";
    const std::string le("a\0\x2D\x4E\x3D\xD8\x00\xDE\r\0\n\0", 12);
    const std::string be("\0a\x4E\x2D\xD8\x3D\xDE\x00\0\r\0\n", 12);
    std::string out;
    append_utf16(utf8, false, out);
    EXPECT_EQ(out, le);
    out.clear();
    append_utf16(utf8, true, out);
    EXPECT_EQ(out, be);
    EXPECT_EQ(utf16_to_utf8(le, false).text, utf8);
    EXPECT_EQ(utf16_to_utf8(be, true).text, utf8);
}

TEST(Utf16, RefusesWhatCannotBeConvertedWithTheReason) {
    struct Bad {
        std::string bytes;  // little-endian, without the BOM
        const char* reason;
    };
    const std::vector<Bad> cases = {
        {std::string("a\0b", 3), "an odd number of bytes"},
        {std::string("a\0\x00\xDC", 4), "a lone low surrogate at byte offset 4"},
        {std::string("\x3D\xD8"
                     "a\0",
                     4),
         "a lone high surrogate at byte offset 2"},
        {std::string("\x3D\xD8", 2), "a lone high surrogate at byte offset 2"},
        {std::string("a\0\0\0", 4), "the character U+0000 at byte offset 4"},
    };
    for (const Bad& c : cases) {
        const Transcoded result = utf16_to_utf8(c.bytes, false);
        EXPECT_FALSE(result.ok) << c.reason;
        EXPECT_NE(result.error.find(c.reason), std::string::npos) << result.error;
        EXPECT_TRUE(result.text.empty());
    }
}

TEST(GbkToUtf8, DecodesPairsAndReplacesWhatIsNoCharacter) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"abc\r\n", "abc\r\n"},
        {"\xBA\xDA\xCC\xE5", "\xE9\xBB\x91\xE4\xBD\x93"},  // 黑体
        {"\xA3\xB3\xA3\xB0", "\xEF\xBC\x93\xEF\xBC\x90"},  // ３０
        {"\x81\x40", "\xE4\xB8\x82"},                      // the first pair: 丂
        {"\xA1\r\n", "\xEF\xBF\xBD\r\n"},                  // a lead without its partner
        {"x\xB0", "x\xEF\xBF\xBD"},                        // a lead at the end
        {"\x80\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xA2\xA0", "\xEF\xBF\xBD"},  // an unassigned pair is one character
    };
    for (const auto& [gbk, utf8] : cases) EXPECT_EQ(gbk_to_utf8(gbk), utf8);
}

}  // namespace
}  // namespace bigsub
