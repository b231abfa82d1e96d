// Character tests and small readers for the ASCII bytes of any text the
// program handles. They never consult the C library's locale, so their
// answers are the same on every machine.
#pragma once

#include <cstdint>
#include <string_view>

namespace bigsub::ascii {

constexpr bool is_digit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// A blank inside a line: space or tab.
constexpr bool is_blank(char c) noexcept {
    return c == ' ' || c == '\t';
}

constexpr bool is_high(char c) noexcept {
    return static_cast<unsigned char>(c) >= 0x80;
}

constexpr char to_lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool is_ascii(std::string_view text) noexcept {
    for (const char c : text) {
        if (is_high(c)) return false;
    }
    return true;
}

// True for a line of blanks only, the empty line included.
constexpr bool is_blank_line(std::string_view line) noexcept {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

constexpr bool equals_ignoring_case(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (to_lower(a[i]) != to_lower(b[i])) return false;
    }
    return true;
}

// The value of a hexadecimal digit of either case, or -1.
constexpr int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

inline constexpr std::string_view kHexLower = "0123456789abcdef";
inline constexpr std::string_view kHexUpper = "0123456789ABCDEF";

}  // namespace bigsub::ascii
