#include "core/byte_text.h"

#include <cstdint>
#include <cstring>

namespace bigsub {

std::string_view as_text(std::string_view bytes) noexcept {
    if (bytes.empty()) return {};
    const void* zero = std::memchr(bytes.data(), 0, bytes.size());
    if (zero == nullptr) return bytes;
    return bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - bytes.data()));
}

ByteText left_bytes(std::string_view text, std::int32_t n) {
    if (n <= 0) return {};
    text = as_text(text);
    return ByteText(text.substr(0, static_cast<std::size_t>(n)));
}

// Finds the CR of the next line end at or after `from`, or npos. A CR LF
// found by memchr is a line end only if its CR stands at a scanning
// position. Looking back from the CR: a byte below 0x80 just before it always
// leaves the scan at the CR (whether it was a byte of its own or the second
// byte of a pair). Otherwise the run of bytes of 0x80 or above that ends
// there starts at a scanning position and is walked two bytes at a time, so
// the CR is at a scanning position exactly when the run is of even length.
// Runs never hold a CR, so each byte is looked back at no more than once.
std::size_t LineScanner::find_line_end(std::size_t from) const noexcept {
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

bool LineScanner::next(std::string_view& line) noexcept {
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

ByteText bytes_to_text(std::string_view bytes) {
    return ByteText(as_text(bytes));
}

ByteBuffer join_bytes(std::span<const std::string_view> pieces) {
    std::size_t total = 0;
    for (std::string_view piece : pieces) total += piece.size();
    ByteBuffer joined;
    joined.reserve(total);
    for (std::string_view piece : pieces) joined.append(piece);
    return joined;
}

ByteBuffer join_bytes(std::initializer_list<std::string_view> pieces) {
    return join_bytes(std::span<const std::string_view>(pieces.begin(), pieces.size()));
}

}  // namespace bigsub
