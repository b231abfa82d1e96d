#include "core/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

#include "core/date_time.h"

namespace bigsub {
namespace {

bool is_digit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// Unsigned big integers, little-endian 32-bit limbs: just enough arithmetic
// to divide two exact binary values and round the quotient exactly.
class BigInt {
public:
    explicit BigInt(std::uint64_t value) {
        while (value != 0) {
            limbs_.push_back(static_cast<std::uint32_t>(value));
            value >>= 32;
        }
    }

    void multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::uint32_t& limb : limbs_) {
            const std::uint64_t product = static_cast<std::uint64_t>(limb) * factor + carry;
            limb = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
    }

    void multiply_pow10(int exponent) {
        for (; exponent >= 9; exponent -= 9) multiply(1000000000u);
        for (; exponent > 0; --exponent) multiply(10u);
    }

    void shift_left(int bits) {
        if (limbs_.empty() || bits == 0) return;
        const auto words = static_cast<std::size_t>(bits / 32);
        const int rest = bits % 32;
        if (rest != 0) {
            std::uint32_t carry = 0;
            for (std::uint32_t& limb : limbs_) {
                const std::uint32_t next = limb >> (32 - rest);
                limb = (limb << rest) | carry;
                carry = next;
            }
            if (carry != 0) limbs_.push_back(carry);
        }
        limbs_.insert(limbs_.begin(), words, 0u);
    }

    friend int compare(const BigInt& a, const BigInt& b) noexcept {
        if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
        for (std::size_t i = a.limbs_.size(); i-- > 0;) {
            if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
        }
        return 0;
    }

    // this -= other; other must not be larger.
    void subtract(const BigInt& other) noexcept {
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < limbs_.size(); ++i) {
            std::int64_t diff = static_cast<std::int64_t>(limbs_[i]) - borrow -
                                (i < other.limbs_.size() ? other.limbs_[i] : 0);
            borrow = diff < 0 ? 1 : 0;
            if (diff < 0) diff += std::int64_t{1} << 32;
            limbs_[i] = static_cast<std::uint32_t>(diff);
        }
        while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
    }

private:
    std::vector<std::uint32_t> limbs_;
};

struct Rounded {
    std::uint64_t digits;  // 13 significant digits: 10^12 <= digits < 10^13
    int exponent;          // decimal exponent of the first digit
};

constexpr std::uint64_t kLow13 = 1000000000000ull;  // 10^12
constexpr std::uint64_t kHigh13 = kLow13 * 10;      // 10^13

// mantissa * 2^binary_exponent / 10^(exponent - 12), truncated, with the
// remainder compared to half the divisor (-1 below, 0 at, 1 above).
std::uint64_t divide(std::uint64_t mantissa, int binary_exponent, int exponent, int& half) {
    BigInt numerator(mantissa);
    BigInt denominator(1);
    if (binary_exponent > 0) numerator.shift_left(binary_exponent);
    if (binary_exponent < 0) denominator.shift_left(-binary_exponent);
    const int scale = exponent - 12;
    if (scale < 0) numerator.multiply_pow10(-scale);
    if (scale > 0) denominator.multiply_pow10(scale);

    // Quotients below 2^45 are all this needs; a larger one means the
    // exponent guess was too low and is only told apart as "too large".
    std::uint64_t quotient = 0;
    for (int bit = 45; bit >= 0; --bit) {
        BigInt shifted = denominator;
        shifted.shift_left(bit);
        if (compare(numerator, shifted) >= 0) {
            numerator.subtract(shifted);
            quotient |= std::uint64_t{1} << bit;
        }
    }
    BigInt twice_remainder = numerator;
    twice_remainder.shift_left(1);
    half = compare(twice_remainder, denominator);
    return quotient;
}

// Rounds a positive finite value to 13 significant digits, exact ties to
// even, working on the exact binary value rather than on a decimal guess.
Rounded round_to_13_digits(double value) {
    int binary_exponent = 0;
    const double fraction = std::frexp(value, &binary_exponent);  // value = fraction * 2^e
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    binary_exponent -= 53;

    int exponent = static_cast<int>(std::floor(std::log10(value)));
    for (;;) {
        int half = 0;
        std::uint64_t digits = divide(mantissa, binary_exponent, exponent, half);
        if (digits >= kHigh13) {
            ++exponent;
            continue;
        }
        if (digits < kLow13) {
            --exponent;
            continue;
        }
        if (half > 0 || (half == 0 && digits % 2 == 1)) ++digits;
        if (digits == kHigh13) return {kLow13, exponent + 1};
        return {digits, exponent};
    }
}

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
        if (!is_digit(c)) break;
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
        if (j < folded.size() && is_digit(folded[j])) {
            for (; j < folded.size() && is_digit(folded[j]); ++j) {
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

    const Rounded rounded = round_to_13_digits(value);
    char digits[14];
    std::to_chars(digits, digits + 13, rounded.digits);
    const std::string_view all(digits, 13);
    const int x = rounded.exponent;
    if (x < -4 || x >= 13) {
        std::string mantissa;
        mantissa.push_back(all[0]);
        mantissa.push_back('.');
        mantissa.append(all.substr(1));
        append_trimmed(out, mantissa);
        out.push_back('e');
        out.push_back(x < 0 ? '-' : '+');
        const std::string magnitude = std::to_string(x < 0 ? -x : x);
        out.append(magnitude.size() < 3 ? 3 - magnitude.size() : 0, '0');
        out.append(magnitude);
    } else if (x >= 0) {
        const auto integer_digits = static_cast<std::size_t>(x) + 1;
        append_trimmed(out, std::string(all.substr(0, integer_digits)) + "." +
                                std::string(all.substr(integer_digits)));
    } else {
        append_trimmed(
            out, "0." + std::string(static_cast<std::size_t>(-x - 1), '0') + std::string(all));
    }
    return out;
}

}  // namespace bigsub
