// Byte texts and byte buffers: every text of the program travels as bytes in
// the system's ANSI code page (GBK), never converted to or from Unicode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace bigsub {

// A byte text ends at its first zero byte and so never holds one. An absent
// text and the empty text are the same value.
using ByteText = std::string;
// A byte buffer holds any bytes, zero bytes included.
using ByteBuffer = std::string;

// The text part of a view: the bytes before its first zero byte. Every
// operation below that takes a byte text reads it through this.
std::string_view as_text(std::string_view bytes) noexcept;

// The first n bytes (all of them when the text is shorter); empty for n <= 0.
// Counts bytes only: it may end on the first byte of a two-byte character.
ByteText left_bytes(std::string_view text, std::int32_t n);

// Scanning for line ends by the two-byte stepping rule. A byte of 0x80 or
// above takes the byte after it as its partner, so a CR that directly follows
// such a byte at a scanning position is not the start of a line end.
class LineScanner {
public:
    explicit LineScanner(std::string_view text) noexcept : text_(text) {}

    // The next line without its CR LF; false when no line is left. A text
    // that ends in CR LF has no empty last line.
    bool next(std::string_view& line) noexcept;
    // True when the line last returned ended in CR LF (false for a last line
    // that runs to the end of the text).
    bool ended_in_crlf() const noexcept { return ended_in_crlf_; }

private:
    std::size_t find_line_end(std::size_t from) const noexcept;

    std::string_view text_;
    std::size_t start_ = 0;
    bool ended_in_crlf_ = false;
};

// The buffer's bytes up to, not including, its first zero byte.
ByteText bytes_to_text(std::string_view bytes);

// The pieces one after another, every byte of each; empty pieces add nothing.
// Joining byte texts gives a byte text, since no piece holds a zero byte.
ByteBuffer join_bytes(std::span<const std::string_view> pieces);
ByteBuffer join_bytes(std::initializer_list<std::string_view> pieces);

}  // namespace bigsub
