// Byte-text helpers that only the tests and the fuzz target need: the
// program itself walks lines with LineScanner and never counts or copies a
// text these ways. They are written plainly, byte by byte, so that they can
// check the program's own faster code.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/text/byte_text.h"

namespace bigsub::test_support {

// The number of bytes before the terminating zero.
inline std::int32_t byte_length(std::string_view text) noexcept {
    return static_cast<std::int32_t>(as_text(text).size());
}

// The lines of a text, cut at CR LF; the empty list for the empty text. A
// byte of 0x80 or above takes the byte after it as its partner, so a CR
// right after such a byte at a stepping position ends no line.
inline std::vector<ByteText> split_lines(std::string_view text) {
    text = as_text(text);
    std::vector<ByteText> lines;
    std::size_t start = 0, i = 0;
    while (i < text.size()) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            i += 2;
            start = i;
        } else {
            i += static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1;
        }
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

// The text's bytes as a buffer, without the terminating zero.
inline ByteBuffer text_to_bytes(std::string_view text) {
    return ByteBuffer(as_text(text));
}

}  // namespace bigsub::test_support
