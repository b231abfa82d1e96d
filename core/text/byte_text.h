// Byte texts and byte buffers: every text of the program travels as bytes in
// the system's ANSI code page (GBK), never converted to or from Unicode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Defined here, not out of line, so that the conversion's loop takes them
// in: they run once per line of every file.

// Finds the CR of the next line end at or after `from`, or npos. A CR LF
// found by memchr is a line end only if its CR stands at a scanning
// position. Looking back from the CR: a byte below 0x80 just before it always
// leaves the scan at the CR (whether it was a byte of its own or the second
// byte of a pair). Otherwise the run of bytes of 0x80 or above that ends
// there starts at a scanning position and is walked two bytes at a time, so
// the CR is at a scanning position exactly when the run is of even length.
// Runs never hold a CR, so each byte is looked back at no more than once.
inline std::size_t LineScanner::find_line_end(std::size_t from) const noexcept {
    const char* const base = text_.data();
    const std::size_t size = text_.size();
    std::size_t p = from;
    while (p + 1 < size) {
        const void* hit = std::memchr(base + p, '\r', size - 1 - p);
        if (hit == nullptr) return std::string_view::npos;
        const std::size_t cr = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
        if (base[cr + 1] != '\n') {
            p = cr + 1;
            continue;
        }
        std::size_t run = 0;
        // A line of Chinese text is one long run: eight bytes at a time
        // while all eight are of 0x80 or above, then byte by byte.
        constexpr std::uint64_t kHighBits = 0x8080808080808080u;
        while (cr - run >= start_ + 8) {
            std::uint64_t eight;
            std::memcpy(&eight, base + cr - run - 8, sizeof eight);
            if ((eight & kHighBits) != kHighBits) break;
            run += 8;
        }
        while (cr - run > start_ && static_cast<unsigned char>(base[cr - run - 1]) >= 0x80) ++run;
        if (run % 2 == 0) return cr;
        // The CR is the second byte of a pair; the LF after it is scanned on.
        p = cr + 1;
    }
    return std::string_view::npos;
}

inline bool LineScanner::next(std::string_view& line) noexcept {
    if (start_ >= text_.size()) return false;
    const std::size_t end = find_line_end(start_);
    if (end == std::string_view::npos) {
        line = text_.substr(start_);
        start_ = text_.size();
        ended_in_crlf_ = false;
    } else {
        line = text_.substr(start_, end - start_);
        start_ = end + 2;
        ended_in_crlf_ = true;
    }
    return true;
}

// The buffer's bytes up to, not including, its first zero byte.
ByteText bytes_to_text(std::string_view bytes);

// The pieces one after another, every byte of each; empty pieces add nothing.
// Joining byte texts gives a byte text, since no piece holds a zero byte.
ByteBuffer join_bytes(std::span<const std::string_view> pieces);
ByteBuffer join_bytes(std::initializer_list<std::string_view> pieces);

}  // namespace bigsub
