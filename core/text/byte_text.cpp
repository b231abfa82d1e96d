#include "core/text/byte_text.h"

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
