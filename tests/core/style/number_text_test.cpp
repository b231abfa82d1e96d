#include "core/style/number_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace bigsub {
namespace {

const double kInf = std::numeric_limits<double>::infinity();

TEST(TextToNumber, ReadsTheLeadingNumber) {
    const std::vector<std::pair<std::string, double>> cases = {
        {"30", 30.0},
        {"+7", 7.0},
        {"7.", 7.0},
        {".5", 0.5},
        {"5e", 5.0},
        {"5e+", 5.0},
        {"5e-x", 5.0},
        {"\t12", 12.0},
        {" \r\n\v\f12", 12.0},
        {"- 5", 0.0},
        {"e5", 0.0},
        {".", 0.0},
        {"", 0.0},
        {"abc", 0.0},
        {"-30", -30.0},
        {"1.00000001", 1.00000001},
        {"1.0000001", 1.0000001},
        {"007", 7.0},
        {"3-0", 3.0},
        {"30abc", 30.0},
        {"30}", 30.0},
        {"1e1", 10.0},
        {"2d1", 20.0},
        {"2D-1", 0.2},
        {"2E+2", 200.0},
        {"1.5.5", 1.5},
        {"12.25", 12.25},
        {"0.000123", 0.000123},
        {"1e15", 1e15},
        {"1e400", kInf},
        {"-1e400", -kInf},
        {"1e-400", 0.0},
        {"1e99999999999999999999", kInf},
        {"0e99999", 0.0},
        {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"0x10", 0.0},
        {"inf", 0.0},
        {"1,000", 1.0},
        {"\xA3\xB3\xA3\xB0", 30.0},                           // ３０
        {"\xA1\xA1\xA3\xAD\xA3\xB5", -5.0},                   // ideographic blank, －５
        {"\xA3\xB1\xA3\xAE\xA3\xB5\xA3\xC5\xA3\xB2", 150.0},  // １．５Ｅ２
        {"3\xB0", 3.0},                                       // lone lead byte dropped
        // The nearest double, not an accumulation of digit steps.
        {"0.1", 0.1},
        {"9007199254740993", 9007199254740992.0},  // a tie, to even
        {"9007199254740993.000000000000000000000001", 9007199254740994.0},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(text_to_number(text), value) << text;
}

TEST(TextToNumber, VeryLongDigitStringsStillRoundCorrectly) {
    // 2^53 + 1, then a nonzero digit far past what any rounding table holds.
    EXPECT_EQ(text_to_number("9007199254740993." + std::string(5000, '0') + "1"),
              9007199254740994.0);
    EXPECT_EQ(text_to_number("0." + std::string(5000, '0') + "1"), 0.0);
    EXPECT_EQ(text_to_number(std::string(400, '9')), kInf);
}

TEST(NumberToText, WritesIntegersPlainly) {
    EXPECT_EQ(number_to_text(0), "0");
    EXPECT_EQ(number_to_text(7), "7");
    EXPECT_EQ(number_to_text(1051), "1051");
    EXPECT_EQ(number_to_text(-42), "-42");
    EXPECT_EQ(number_to_text(std::numeric_limits<std::int32_t>::min()), "-2147483648");
}

TEST(NumberToText, WritesDoublesWithThirteenDigits) {
    const std::vector<std::pair<double, std::string>> cases = {
        {32.0, "32"},
        {3.5, "3.5"},
        {32.25, "32.25"},
        {32.123456789012345, "32.12345678901"},
        {1000000000002.0, "1000000000002"},
        {1e15 + 2, "1e+015"},
        {1e15, "1e+015"},
        {1e-5, "1e-005"},
        {1e300, "1e+300"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {3.0000001, "3.0000001"},
        {9.0, "9"},
        {12.0, "12"},
        {22.0, "22"},
        {0.0, "0"},
        {-2.5, "-2.5"},
        {kInf, "1.#INF"},
        {-kInf, "-1.#INF"},
        {std::numeric_limits<double>::quiet_NaN(), "1.#QNAN"},
        {-0.0, "-0"},
        {9999999999999.0, "9999999999999"},
        {99999999999999.0, "1e+014"},               // rounds up into the next decade
        {9999999999999.5, "1e+013"},                // a tie at 13 digits: to even
        {10000000000005.0, "1e+013"},               // an exact tie: to even (down)
        {10000000000015.0, "1.000000000002e+013"},  // an exact tie: to even (up)
        {1.5e-7, "1.5e-007"},
        {123456789012345678.0, "1.234567890123e+017"},
        {std::numeric_limits<double>::max(), "1.797693134862e+308"},
        {std::numeric_limits<double>::denorm_min(), "4.940656458412e-324"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(number_to_text(value), text) << value;
}

}  // namespace
}  // namespace bigsub
