// UTF-8, read and written in one place: every other reader and writer of it
// (the codecs, UTF-16, detection, the lists detection compiles) calls these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace bigsub::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

struct Read {
    char32_t c;
    std::size_t length;  // 0 when the bytes at that place are not well formed
};

// The well-formed sequence starting at `i` (no overlong forms, no
// surrogates, nothing above U+10FFFF, nothing cut off), or length 0.
constexpr Read read(std::string_view s, std::size_t i) noexcept {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t b = byte(i);
    if (b < 0x80) return {b, 1};
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0) low = 0xA0;   // overlong
        if (b == 0xED) high = 0x9F;  // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) low = 0x90;   // overlong
        if (b == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return {kReplacement, 0};
    }
    if (s.size() - i < length) return {kReplacement, 0};
    if (byte(i + 1) < low || byte(i + 1) > high) return {kReplacement, 0};
    char32_t c = b & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return {kReplacement, 0};
        c = c << 6 | (byte(i + k) & 0x3F);
    }
    return {c, length};
}

// The next code point of valid UTF-8 at `i`, moving `i` past it; an
// ill-formed byte reads as U+FFFD and is stepped over alone.
constexpr char32_t next(std::string_view s, std::size_t& i) noexcept {
    const Read r = read(s, i);
    i += r.length == 0 ? 1 : r.length;
    return r.c;
}

// `c` written into `out` (room for 4 bytes); returns how many bytes.
constexpr std::size_t write(char32_t c, char* out) noexcept {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

inline void append(char32_t c, std::string& out) {
    char bytes[4];
    out.append(bytes, write(c, bytes));
}

}  // namespace bigsub::utf8
