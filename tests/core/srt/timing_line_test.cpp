#include "core/srt/timing_line.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/srt/date_time.h"
#include "tests/support/byte_text_extras.h"

namespace bigsub {
namespace {

constexpr double kFail = kDateTimeFailure;

TEST(IsTimingLine, AnswersByTheFirstEightBytes) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"00:00:01,000 --> 00:00:04,000", true},
        {"00:00:01.000 --> 00:00:04.000", true},
        {"23:59:59,999 --> 24:00:00,000", true},
        {"24:00:01,000 --> 24:00:04,000", false},
        {"99:00:01,000 --> 99:00:04,000", false},
        {"00:60:00,000 --> 00:60:04,000", false},
        {"0:00:01,000 --> 0:00:04,000", false},
        {"100:00:00,000 --> 100:00:04,000", false},
        {"12", false},
        {"123456789", false},
        {"10:20:30 then caption text", true},
        {"12:30 and caption text", false},
        {" 00:00:01,000 --> 00:00:04,000", false},
        {"00:00:01", false},
        {"00:00:01\r", true},
        {"00:00:01 ", true},
        {"00/00-01.02 x", true},  // any of the four separators, mixed
        {"00000001 x", false},
        {"\xA3\xB1\xA3\xB2\xA3\xB3\xA3\xB4 caption", true},     // １２３４
        {"\xA3\xB0\xA3\xB0:00:01,000 --> 00:00:04,000", true},  // ００:00:01
        {"1\xCA\xB1"
         "2\xB7\xD6"
         "3\xC3\xEB caption",
         true},  // 1时2分3秒
        {"\xC3\xEB"
         "1234567",
         true},                             // begins with 秒
        {"12:34:5\xB0\xA1 caption", true},  // lone lead byte dropped
        {"", false},
        {"1:2:3 45 6", false},
        {std::string("00:00:01\0 tail", 14), false},  // the text ends at its zero byte
    };
    for (const auto& [line, timing] : cases) EXPECT_EQ(is_timing_line(line), timing) << line;
}

TEST(IsTimingLine, AgreesWithReadingThePrefixedPiece) {
    // The test's own definition, composed from the byte operations, over
    // random lines rich in digits, separators and two-byte characters.
    const char alphabet[] = {'0',    '1',    '2',    '3',    '4',    '5', '6',    '9',
                             ':',    '.',    '-',    '/',    ' ',    ',', '\xA3', '\xB0',
                             '\xBA', '\xC3', '\xEB', '\xCA', '\xB1', 'x'};
    std::mt19937 random(777);
    for (int round = 0; round < 200000; ++round) {
        std::string line(random() % 12, ' ');
        for (char& c : line) c = alphabet[random() % sizeof alphabet];
        const bool expected =
            parse_date_time(join_bytes({"1971/09/17/", left_bytes(line, 8)})) != kFail &&
            test_support::byte_length(line) >= 9;
        ASSERT_EQ(is_timing_line(line), expected) << line;
    }
    // Every hour, the edges of the minute and the second, and every kind of
    // byte between them: the shapes nearly every line of a file has.
    const std::string separators = ":.-/, x";
    const char* const edges[] = {"00", "09", "59", "60", "99", "0x", "5"};
    for (int hour = 0; hour < 100; ++hour) {
        for (const char* minute : edges) {
            for (const char* second : edges) {
                for (const char first : separators) {
                    for (const char next : separators) {
                        const std::string hh = {char('0' + hour / 10), char('0' + hour % 10)};
                        const std::string line =
                            hh + first + minute + next + second + ",000 --> 00:00:04,000";
                        const bool expected =
                            parse_date_time(join_bytes({"1971/09/17/", left_bytes(line, 8)})) !=
                            kFail;
                        ASSERT_EQ(is_timing_line(line), expected) << line;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace bigsub
