#include "core/srt/date_time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bigsub {
namespace {

constexpr double kFail = kDateTimeFailure;

struct ParseCase {
    std::string text;
    double value;
};

TEST(ParseDateTime, ReadsDatesAndTimesExactly) {
    const std::vector<ParseCase> cases = {
        {"100/01/01/", -657434.0},  // reads, and equals the failure value
        {"1971/09/17/", 26193.0},
        {"1971/09/17/12", 26193.5},
        {"1899/12/30", 0.0},
        {"1899/12/29 06:00:00", -1.25},  // the time is subtracted before day 0
        {"9999/12/31 23:59:59", 2958465.0 + 86399.0 / 86400.0},
        {"2000/02/29", 36585.0},
        {"1900/02/29", kFail},
        {"2001/02/29", kFail},
        {"1971/04/31", kFail},
        {"99/01/01", kFail},
        {"0100/01/01", -657434.0},
        {"10000/01/01", kFail},  // year 1000, month 0
        {"12:30:00", kFail},     // 12 is the year
        {"1971.09.17", 26193.0},
        {"1971-09-17 12:30:15", 26193.0 + 45015.0 / 86400.0},
        {"1971/09/17/12.30.15", 26193.0 + 45015.0 / 86400.0},
        {"19710917", 26193.0},
        // 1971年9月17日12时30分15秒
        {"1971\xC4\xEA"
         "9\xD4\xC2"
         "17\xC8\xD5"
         "12\xCA\xB1"
         "30\xB7\xD6"
         "15\xC3\xEB",
         26193.0 + 45015.0 / 86400.0},
        // 1971年9月17日 12时30分: the blank after 日 is no separator
        {"1971\xC4\xEA"
         "9\xD4\xC2"
         "17\xC8\xD5 12\xCA\xB1"
         "30\xB7\xD6",
         kFail},
        // the date in full-width digits and solidus: １９７１／０９／１７
        {"\xA3\xB1\xA3\xB9\xA3\xB7\xA3\xB1\xA3\xAF\xA3\xB0\xA3\xB9\xA3\xAF\xA3\xB1\xA3\xB7",
         26193.0},
        {"1971/09/17/12:34:56\xC3\xEB and more", 26193.0 + 45296.0 / 86400.0},
        {"1971/09/17/12:34:56x", kFail},
        {"1971/09/17/12::34", 26193.0 + 43234.0 / 86400.0},
        {"1971/09/17/123", 26193.0 + 43380.0 / 86400.0},
        {"1971/09/17/12345", 26193.0 + 45245.0 / 86400.0},
        {"1971/09/17/\x81"
         "0:00:01",
         kFail},  // 0x81 takes the digit as partner
        {"1971/09/17/24", kFail},
        {"1971/09/17/00:60", kFail},
        {"1971/09/17/00:00:60", kFail},
        {"1971/13/01", kFail},
        {"1971/00/01", kFail},
        {"1971/01/00", kFail},
        {"1971/01/32", kFail},
        {"", kFail},
        {"\xB0", kFail},  // folds to nothing
    };
    for (const ParseCase& c : cases) EXPECT_EQ(parse_date_time(c.text), c.value) << c.text;
}

TEST(ParseDateTime, LongTextsReadLikeShortOnes) {
    // Past the reader's small stack buffer, the same rules hold.
    EXPECT_EQ(parse_date_time("1971/09/17/12:34:56\xC3\xEB" + std::string(200, 'x')),
              26193.0 + 45296.0 / 86400.0);
    EXPECT_EQ(parse_date_time("1971/09/17/12:34:56" + std::string(200, ' ')), kFail);
}

}  // namespace
}  // namespace bigsub
