#include "core/style/number_text.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>

#include "core/text/ascii.h"
#include "core/text/full_width.h"

namespace bigsub {
namespace {

// Appends text without its trailing zeros and, then, a trailing point.
void append_trimmed(ByteText& out, std::string_view number) {
    if (number.find('.') != std::string_view::npos) {
        number.remove_suffix(number.size() - 1 - number.find_last_not_of('0'));
        if (number.back() == '.') number.remove_suffix(1);
    }
    out.append(number);
}

}  // namespace

double text_to_number(std::string_view text) {
    const ByteText folded = fold_full_width(text);
    std::size_t i = 0;
    while (i < folded.size() && (folded[i] == ' ' || (folded[i] >= '\t' && folded[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < folded.size() && (folded[i] == '+' || folded[i] == '-')) negative = folded[i++] == '-';

    // Significant digits, with the decimal exponent of the point after them.
    std::string digits;
    std::int64_t point = 0;
    bool any_digit = false;
    bool seen_point = false;
    for (; i < folded.size(); ++i) {
        const char c = folded[i];
        if (c == '.' && !seen_point) {
            seen_point = true;
            continue;
        }
        if (!ascii::is_digit(c)) break;
        any_digit = true;
        if (c == '0' && digits.empty()) {
            if (seen_point) --point;  // a leading zero after the point
            continue;
        }
        digits.push_back(c);
        if (!seen_point) ++point;
    }
    if (!any_digit) return 0.0;

    // The exponent counts only when a digit follows the letter (and sign).
    std::int64_t exponent = 0;
    if (i < folded.size() && std::strchr("eEdD", folded[i]) != nullptr && folded[i] != '\0') {
        std::size_t j = i + 1;
        bool exponent_negative = false;
        if (j < folded.size() && (folded[j] == '+' || folded[j] == '-'))
            exponent_negative = folded[j++] == '-';
        if (j < folded.size() && ascii::is_digit(folded[j])) {
            for (; j < folded.size() && ascii::is_digit(folded[j]); ++j) {
                // Past any double's range already; stop growing.
                if (exponent < 1000000000) exponent = exponent * 10 + (folded[j] - '0');
            }
            if (exponent_negative) exponent = -exponent;
        }
    }

    const auto trailing = digits.find_last_not_of('0');
    digits.erase(trailing == std::string::npos ? 0 : trailing + 1);
    const double zero = negative ? -0.0 : 0.0;
    if (digits.empty()) return zero;

    // The value is 0.DIGITS * 10^magnitude. Far outside the double range the
    // answer is plain; inside it, the library's exact conversion decides.
    const std::int64_t magnitude = point + exponent;
    const double infinity = std::numeric_limits<double>::infinity();
    if (magnitude > 310) return negative ? -infinity : infinity;
    if (magnitude < -330) return zero;
    // Digits past the 800th cannot move the result but for breaking a tie,
    // which one nonzero digit in their place does alike.
    if (digits.size() > 800) {
        digits.resize(800);
        digits.push_back('1');
    }
    std::string normalized = "0." + digits + "e" + std::to_string(magnitude);
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(normalized.data(), normalized.data() + normalized.size(), value,
                        std::chars_format::general);
    (void)end;
    if (error == std::errc::result_out_of_range) value = magnitude > 0 ? infinity : 0.0;
    return negative ? -value : value;
}

ByteText number_to_text(std::int32_t value) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ByteText(buffer, result.ptr);
}

ByteText number_to_text(double value) {
    ByteText out;
    if (std::signbit(value)) out.push_back('-');
    value = std::fabs(value);
    if (std::isinf(value)) return out + "1.#INF";
    if (std::isnan(value)) return out + "1.#QNAN";
    if (value == 0.0) return out + "0";

    // Scientific form with 12 digits after the point is the value rounded
    // exactly to 13 significant digits, ties to even: d.dddddddddddde±XX.
    char scientific[32];
    const auto written = std::to_chars(scientific, scientific + sizeof scientific, value,
                                       std::chars_format::scientific, 12);
    const std::string_view form(scientific, written.ptr);
    const std::size_t e = form.find('e');
    const std::string_view mantissa = form.substr(0, e);
    std::string all(1, mantissa[0]);  // the 13 digits without the point
    all.append(mantissa.substr(2));
    int x = 0;
    const char* exponent = form.data() + e + 1;
    if (*exponent == '+') ++exponent;  // from_chars takes only a minus
    std::from_chars(exponent, form.data() + form.size(), x);
    if (x < -4 || x >= 13) {
        append_trimmed(out, mantissa);
        out.push_back('e');
        out.push_back(x < 0 ? '-' : '+');
        const std::string magnitude = std::to_string(x < 0 ? -x : x);
        out.append(magnitude.size() < 3 ? 3 - magnitude.size() : 0, '0');
        out.append(magnitude);
    } else if (x >= 0) {
        const auto integer_digits = static_cast<std::size_t>(x) + 1;
        append_trimmed(out, all.substr(0, integer_digits) + "." + all.substr(integer_digits));
    } else {
        append_trimmed(out, "0." + std::string(static_cast<std::size_t>(-x - 1), '0') + all);
    }
    return out;
}

}  // namespace bigsub
