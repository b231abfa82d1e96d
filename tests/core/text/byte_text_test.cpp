#include "core/text/byte_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/byte_text_extras.h"

namespace bigsub {
namespace {

using Lines = std::vector<std::string>;

// The stepping rule walked one position at a time, as plainly as it reads,
// to hold the fast scanner to.
Lines reference_split(const std::string& text) {
    Lines lines;
    std::size_t p = 0, s = 0;
    while (text.size() - p >= 2) {
        if (text[p] == '\r' && text[p + 1] == '\n') {
            lines.push_back(text.substr(s, p - s));
            p += 2;
            s = p;
        } else if (static_cast<unsigned char>(text[p]) >= 0x80) {
            p += 2;
        } else {
            p += 1;
        }
    }
    if (s < text.size()) lines.push_back(text.substr(s));
    return lines;
}

// The lines the fast scanner gives.
Lines scanned(const std::string& text) {
    Lines lines;
    LineScanner scanner(text);
    std::string_view line;
    while (scanner.next(line)) lines.emplace_back(line);
    return lines;
}

struct SplitCase {
    const char* name;
    std::string text;
    Lines lines;
};

TEST(LineScanner, CutsAtCrLfByTheSteppingRule) {
    const std::vector<SplitCase> cases = {
        {"empty", "", {}},
        {"only CR LF", "\r\n", {""}},
        {"two CR LF", "\r\n\r\n", {"", ""}},
        {"ends in CR LF", "A\r\n", {"A"}},
        {"no final line end", "A\r\nB", {"A", "B"}},
        {"empty line inside", "A\r\n\r\nB", {"A", "", "B"}},
        {"leading empty line", "\r\nA", {"", "A"}},
        {"two final line ends", "A\r\n\r\n", {"A", ""}},
        {"lone LF stays", "A\nB", {"A\nB"}},
        {"lone CR stays", "A\rB", {"A\rB"}},
        {"CR before CR LF stays", "A\r\r\n", {"A\r"}},
        {"two-byte character then CR LF", "\xB0\xA1\r\nB", {"\xB0\xA1", "B"}},
        {"CR taken as a second byte", "\xA1\r\nB", {"\xA1\r\nB"}},
        {"pair, then CR LF", "\xA1\xA1\r\nB", {"\xA1\xA1", "B"}},
        {"odd run swallows the CR", "x\xA1\xA1\xA1\r\ny", {"x\xA1\xA1\xA1\r\ny"}},
        {"even run leaves the CR", "x\xA1\xA1\xA1\xA1\r\ny", {"x\xA1\xA1\xA1\xA1", "y"}},
        {"ASCII trail byte then CR LF",
         "\xB0"
         "A\r\nB",
         {"\xB0"
          "A",
          "B"}},
        {"swallowed CR, then the LF starts no end", "\xA1\r\n\r\nB", {"\xA1\r\n", "B"}},
        {"lead byte last", "A\r\nB\xB0", {"A", "B\xB0"}},
        {"lead byte alone", "\xB0", {"\xB0"}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(scanned(c.text), c.lines) << c.name;
        EXPECT_EQ(test_support::split_lines(c.text), c.lines) << "tests' split: " << c.name;
        EXPECT_EQ(reference_split(c.text), c.lines) << "reference: " << c.name;
    }
}

// The tests' own split reads a text as the window's box holds it.
TEST(SplitLines, StopsAtAZeroByte) {
    EXPECT_EQ(test_support::split_lines(std::string("A\r\nB\0C\r\nD", 9)), (Lines{"A", "B"}));
}

TEST(LineScanner, MatchesTheSteppingRuleOnRandomBytes) {
    // Bytes drawn mostly from CR, LF, lead bytes and ASCII, where the
    // look-back over runs of high bytes can go wrong.
    const char alphabet[] = {'\r', '\n', 'a', '1', '\xA1', '\xB0', '\xFE', '\x80', '\r', '\n'};
    std::mt19937 random(12345);
    for (int round = 0; round < 20000; ++round) {
        std::string text(random() % 40, ' ');
        for (char& c : text) c = alphabet[random() % sizeof alphabet];
        ASSERT_EQ(scanned(text), reference_split(text)) << "round " << round;
        ASSERT_EQ(test_support::split_lines(text), reference_split(text)) << "round " << round;
    }
    // Long runs of high bytes, as in lines of Chinese text, of every length
    // around the eight the look-back takes at a time, then CR LF or a stray.
    const char high[] = {'\xA1', '\xB0', '\xFE', '\x80', '\xD6'};
    const char low[] = {'\r', '\n', 'a'};
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int piece = 0; piece < 4; ++piece) {
            text.append(random() % 3, 'x');
            for (std::size_t n = random() % 27; n > 0; --n) text += high[random() % sizeof high];
            text += random() % 2 ? "\r\n" : std::string(1, low[random() % sizeof low]);
        }
        ASSERT_EQ(scanned(text), reference_split(text)) << "round " << round;
        ASSERT_EQ(test_support::split_lines(text), reference_split(text)) << "round " << round;
    }
}

TEST(ByteText, LengthsAndLeftBytes) {
    EXPECT_EQ(test_support::byte_length(""), 0);
    EXPECT_EQ(test_support::byte_length("\xCA\xB1\xBC\xE4"), 4);  // two two-byte characters
    EXPECT_EQ(test_support::byte_length(std::string("AB\0C", 4)), 2);

    EXPECT_EQ(left_bytes("abc", 8), "abc");
    EXPECT_EQ(left_bytes("", 8), "");
    EXPECT_EQ(left_bytes("abcdef", 0), "");
    EXPECT_EQ(left_bytes("abcdef", -1), "");
    EXPECT_EQ(left_bytes("1234567\xC3\xEB"
                         "x",
                         8),
              "1234567\xC3");  // cut inside a character
}

TEST(ByteText, BytesAndTextsConvert) {
    EXPECT_EQ(test_support::text_to_bytes(""), "");
    EXPECT_EQ(test_support::text_to_bytes("abc"), "abc");
    EXPECT_EQ(bytes_to_text(std::string("A\0B", 3)), "A");
    EXPECT_EQ(bytes_to_text(std::string("\0A", 2)), "");
    EXPECT_EQ(bytes_to_text(""), "");
}

TEST(ByteText, JoinKeepsEveryByteInOrder) {
    EXPECT_EQ(join_bytes({"A", "", "BC"}), "ABC");
    EXPECT_EQ(join_bytes({"", ""}), "");
    EXPECT_EQ(join_bytes({std::string_view("\0x", 2), "y"}), std::string("\0xy", 3));
}

}  // namespace
}  // namespace bigsub
