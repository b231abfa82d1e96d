#include "core/ass/ass_numbers.h"

#include <cmath>
#include <cstdint>

#include "core/text/ascii.h"

namespace bigsub::ass_numbers {

std::size_t number_length(std::string_view text) noexcept {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && ascii::is_digit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && ascii::is_digit(text[i])) ++i, ++digits;
    }
    return digits > 0 ? i : 0;
}

std::optional<double> number_value(std::string_view text) noexcept {
    if (text.empty() || number_length(text) != text.size()) return std::nullopt;
    const bool negative = text.front() == '-';
    if (text.front() == '+' || text.front() == '-') text.remove_prefix(1);
    double value = 0, scale = 1;
    bool fraction = false;
    for (const char c : text) {
        if (c == '.') {
            fraction = true;
        } else if (fraction) {
            scale /= 10;
            value += (c - '0') * scale;
        } else {
            value = value * 10 + (c - '0');
        }
    }
    return negative ? -value : value;
}

std::string number_text(double value, int decimals) {
    const double unit = decimals == 2 ? 100 : 1;
    const auto scaled = static_cast<std::int64_t>(std::llround(std::fabs(value) * unit));
    const auto whole = static_cast<std::int64_t>(scaled / static_cast<std::int64_t>(unit));
    std::string text;
    if (value < 0 && scaled != 0) text += '-';
    text += std::to_string(whole);
    if (decimals == 2 && scaled % 100 != 0) {
        const auto cents = scaled % 100;
        text += '.';
        text += static_cast<char>('0' + cents / 10);
        if (cents % 10 != 0) text += static_cast<char>('0' + cents % 10);
    }
    return text;
}

}  // namespace bigsub::ass_numbers
