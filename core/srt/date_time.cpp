#include "core/srt/date_time.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/text/ascii.h"
#include "core/text/full_width.h"

namespace bigsub {
namespace {

// GBK bytes of the units the reader knows.
constexpr std::string_view kYearUnit = "\xC4\xEA";    // 年
constexpr std::string_view kMonthUnit = "\xD4\xC2";   // 月
constexpr std::string_view kDayUnit = "\xC8\xD5";     // 日
constexpr std::string_view kHourUnit = "\xCA\xB1";    // 时
constexpr std::string_view kMinuteUnit = "\xB7\xD6";  // 分
constexpr std::string_view kSecondUnit = "\xC3\xEB";  // 秒

bool is_leap_year(int year) noexcept {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) noexcept {
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// Days from 1970-01-01 in the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) noexcept {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// A cursor over folded bytes.
class Reader {
public:
    explicit Reader(std::string_view text) noexcept : text_(text) {}

    // Up to max_digits ASCII digits as a number; 0 when there are none.
    int field(int max_digits) noexcept {
        int value = 0;
        for (int i = 0; i < max_digits && pos_ < text_.size(); ++i) {
            const char c = text_[pos_];
            if (c < '0' || c > '9') break;
            value = value * 10 + (c - '0');
            ++pos_;
        }
        return value;
    }

    // Skips one separator if the text continues with one.
    void separator(std::string_view unit, bool blank_allowed) noexcept {
        if (pos_ >= text_.size()) return;
        const char c = text_[pos_];
        if (c == '/' || c == '-' || c == ':' || c == '.' || (blank_allowed && c == ' ')) {
            ++pos_;
        } else if (rest().starts_with(unit)) {
            pos_ += unit.size();
        }
    }

    std::string_view rest() const noexcept { return text_.substr(pos_); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

double parse_folded(std::string_view folded) noexcept {
    if (folded.empty()) return kDateTimeFailure;
    Reader reader(folded);
    const int year = reader.field(4);
    reader.separator(kYearUnit, false);
    const int month = reader.field(2);
    reader.separator(kMonthUnit, false);
    const int day = reader.field(2);
    reader.separator(kDayUnit, true);
    const int hour = reader.field(2);
    reader.separator(kHourUnit, false);
    const int minute = reader.field(2);
    reader.separator(kMinuteUnit, false);
    const int second = reader.field(2);

    const std::string_view rest = reader.rest();
    if (!rest.empty() && !rest.starts_with(kSecondUnit)) return kDateTimeFailure;
    if (year < 100 || year > 9999 || month < 1 || month > 12) return kDateTimeFailure;
    if (day < 1 || day > days_in_month(year, month)) return kDateTimeFailure;
    if (hour > 23 || minute > 59 || second > 59) return kDateTimeFailure;

    // 1899-12-30 is day 0 of the date-time value.
    constexpr std::int64_t kEpoch = -25569;  // days_from_civil(1899, 12, 30)
    const auto days = static_cast<double>(
        days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpoch);
    const double fraction = static_cast<double>(hour * 3600 + minute * 60 + second) / 86400.0;
    return days >= 0 ? days + fraction : days - fraction;
}

}  // namespace

double parse_date_time(std::string_view text) {
    text = as_text(text);
    // Short texts, the timing-line test's among them, fold on the stack.
    std::array<char, 64> small;
    if (text.size() <= small.size())
        return parse_folded({small.data(), fold_full_width_into(text, small.data())});
    return parse_folded(fold_full_width(text));
}

}  // namespace bigsub
