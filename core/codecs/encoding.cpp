#include "core/codecs/encoding.h"

#include <cstdint>
#include <cstring>

#include "core/codecs/gbk_table.h"
#include "core/codecs/utf8.h"

namespace bigsub {
namespace {

using utf8::kReplacement;

std::uint8_t byte_at(std::string_view bytes, std::size_t i) noexcept {
    return static_cast<std::uint8_t>(bytes[i]);
}

void append_unit(char16_t unit, bool big_endian, std::string& out) {
    const auto high = static_cast<char>(unit >> 8);
    const auto low = static_cast<char>(unit & 0xFF);
    out += big_endian ? high : low;
    out += big_endian ? low : high;
}

// UTF-32 units read in one byte order: every one a code point, at least
// half of them ASCII. Looks at the first units only; the rest must follow suit.
bool looks_like_utf32(std::string_view bytes, bool big_endian) noexcept {
    if (bytes.size() < 4 || bytes.size() % 4 != 0) return false;
    bool any = false;
    std::size_t units = 0, ascii = 0;
    for (std::size_t i = 0; i < bytes.size() && i < 4096; i += 4) {
        std::uint32_t unit = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const std::uint32_t b = byte_at(bytes, i + (big_endian ? k : 3 - k));
            unit = unit << 8 | b;
        }
        if (unit > 0x10FFFF || (unit >= 0xD800 && unit <= 0xDFFF)) return false;
        any = any || unit != 0;
        ++units;
        ascii += unit < 0x80 ? 1 : 0;
    }
    // A subtitle is mostly digits and ASCII signs: UTF-16 text can pair
    // into code points too, but seldom into ASCII ones.
    return any && units >= 2 && ascii * 2 >= units;
}

}  // namespace

std::optional<std::string> why_not_text(std::string_view bytes, bool utf16) {
    if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4)) || looks_like_utf32(bytes, false) ||
        bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4)) || looks_like_utf32(bytes, true)) {
        return std::string("is UTF-32, which BigSub does not convert; save it as UTF-8 or UTF-16");
    }
    if (utf16) return std::nullopt;
    const void* zero = std::memchr(bytes.data(), 0, bytes.size());
    if (zero == nullptr) return std::nullopt;
    const auto offset = static_cast<const char*>(zero) - bytes.data();
    return "holds a zero byte at offset " + std::to_string(offset) +
           " (UTF-16 or not a text file?)";
}

std::string_view byte_order_mark(Encoding encoding) noexcept {
    return codec_of(encoding).bom;
}

std::string_view encoding_name(Encoding encoding) noexcept {
    return codec_of(encoding).name;
}

bool is_valid_utf8(std::string_view bytes) noexcept {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = utf8::read(bytes, i).length;
        if (length == 0) return false;
        i += length;
    }
    return true;
}

Transcoded utf16_to_utf8(std::string_view bytes, bool big_endian) {
    Transcoded result;
    if (bytes.size() % 2 != 0) {
        result.error = "invalid UTF-16: an odd number of bytes";
        return result;
    }
    const auto unit_at = [&](std::size_t i) {
        const std::uint8_t a = byte_at(bytes, i), b = byte_at(bytes, i + 1);
        return static_cast<char16_t>(big_endian ? (a << 8 | b) : (b << 8 | a));
    };
    // Reports offsets in the whole file, byte order mark included.
    const auto fail = [&](std::string why, std::size_t i) {
        result.text.clear();
        result.error = "invalid UTF-16: " + why + " at byte offset " + std::to_string(i + 2);
        return result;
    };
    result.text.reserve(bytes.size() / 2 * 3);
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const char16_t unit = unit_at(i);
        char32_t c = unit;
        if (unit == 0) return fail("the character U+0000", i);
        if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("a lone low surrogate", i);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const char16_t next = i + 2 < bytes.size() ? unit_at(i + 2) : 0;
            if (next < 0xDC00 || next > 0xDFFF) return fail("a lone high surrogate", i);
            c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (next - 0xDC00);
            i += 2;
        }
        utf8::append(c, result.text);
    }
    result.ok = true;
    return result;
}

void append_utf16(std::string_view text, bool big_endian, std::string& out) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = utf8::next(text, i);
        if (c >= 0x10000) {
            c -= 0x10000;
            append_unit(static_cast<char16_t>(0xD800 + (c >> 10)), big_endian, out);
            append_unit(static_cast<char16_t>(0xDC00 + (c & 0x3FF)), big_endian, out);
        } else {
            append_unit(static_cast<char16_t>(c), big_endian, out);
        }
    }
}

std::string gbk_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    // Characters are gathered in a small buffer and runs of ASCII copied
    // whole: a subtitle file is mostly either.
    char gathered[4096 + 4];
    std::size_t used = 0;
    const auto put = [&](char32_t c) {
        used += utf8::write(c, gathered + used);
        if (used >= 4096) {
            out.append(gathered, used);
            used = 0;
        }
    };
    const std::size_t size = bytes.size();
    for (std::size_t i = 0; i < size;) {
        if (byte_at(bytes, i) < 0x80) {
            std::size_t end = i + 1;
            while (end < size && byte_at(bytes, end) < 0x80) ++end;
            out.append(gathered, used);
            used = 0;
            out.append(bytes.substr(i, end - i));
            i = end;
            continue;
        }
        const std::uint8_t lead = byte_at(bytes, i);
        char32_t c = kReplacement;
        std::size_t length = 1;
        if (lead >= 0x81 && lead <= 0xFE && i + 1 < size) {
            const std::uint8_t trail = byte_at(bytes, i + 1);
            if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) {
                const std::size_t place = trail - 0x40 - (trail > 0x7F ? 1 : 0);
                const std::uint16_t mapped = kGbkToUnicode[(lead - 0x81) * kGbkTrails + place];
                if (mapped != 0) c = mapped;
                // A pair is one character even when unmapped, as the
                // window's line splitting takes it.
                length = 2;
            }
        }
        put(c);
        i += length;
    }
    out.append(gathered, used);
    return out;
}

}  // namespace bigsub
