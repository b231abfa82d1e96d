#include "cli/messages.h"

#include "files/file_io.h"

namespace bigsub {

std::string shown(std::string_view file) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::string name = name_for_messages(file);
    std::string text;
    text.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            text += "\\x";
            text += kHex[byte >> 4];
            text += kHex[byte & 0xF];
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace bigsub
