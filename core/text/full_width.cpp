#include "core/text/full_width.h"

namespace bigsub {

std::size_t fold_full_width_into(std::string_view text, char* out) noexcept {
    std::size_t n = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out[n++] = static_cast<char>(lead);
            ++i;
            continue;
        }
        if (i + 1 == text.size()) break;  // no partner: dropped
        const auto trail = static_cast<unsigned char>(text[i + 1]);
        i += 2;
        if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
            out[n++] = static_cast<char>(trail & 0x7F);
        } else if (lead == 0xA1 && trail == 0xA1) {
            out[n++] = ' ';
        } else if (lead == 0xA1 && trail == 0xAB) {
            out[n++] = '~';
        } else if (lead == 0xA1 && (trail == 0xEE || trail == 0xEF)) {
            out[n++] = '*';
        } else {
            out[n++] = static_cast<char>(lead);
            out[n++] = static_cast<char>(trail);
        }
    }
    return n;
}

ByteText fold_full_width(std::string_view text) {
    text = as_text(text);
    ByteText folded(text.size(), '\0');
    folded.resize(fold_full_width_into(text, folded.data()));
    return folded;
}

}  // namespace bigsub
