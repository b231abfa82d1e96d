// Byte-text helpers that only the tests and the fuzz target need: the
// program itself walks lines with LineScanner and never counts or copies a
// text these ways.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/byte_text.h"

namespace bigsub::test_support {

// The number of bytes before the terminating zero.
inline std::int32_t byte_length(std::string_view text) noexcept {
    return static_cast<std::int32_t>(as_text(text).size());
}

// The lines of a text, cut at CR LF; the empty list for the empty text.
inline std::vector<ByteText> split_lines(std::string_view text) {
    std::vector<ByteText> lines;
    LineScanner scanner(as_text(text));
    std::string_view line;
    while (scanner.next(line)) lines.emplace_back(line);
    return lines;
}

// The text's bytes as a buffer, without the terminating zero.
inline ByteBuffer text_to_bytes(std::string_view text) {
    return ByteBuffer(as_text(text));
}

}  // namespace bigsub::test_support
