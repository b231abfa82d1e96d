#include "core/line_reader.h"

#include <cstring>

namespace bigsub {
namespace {

constexpr std::string_view kCrLf = "\r\n";

}  // namespace

LineReader::LineReader(std::string_view text, LineEnds ends, bool pairs) noexcept
    : text_(text), ends_(ends), pairs_(pairs), scanner_(text) {}

bool LineReader::next(std::string_view& line, std::string_view& end) noexcept {
    if (ends_ == LineEnds::crlf && pairs_) {
        // The window's own splitting, kept exactly.
        if (!scanner_.next(line)) return false;
        end = scanner_.ended_in_crlf() ? kCrLf : std::string_view();
        return true;
    }
    const std::size_t size = text_.size();
    if (start_ >= size) return false;
    const char* const base = text_.data();
    std::size_t p = start_;
    std::size_t end_size = 0;
    if (ends_ == LineEnds::crlf) {
        // UTF-8 never has CR or LF inside a character: any CR LF ends a line.
        for (;;) {
            const void* hit = p < size ? std::memchr(base + p, '\r', size - p) : nullptr;
            if (hit == nullptr) {
                p = size;
                break;
            }
            p = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
            if (p + 1 < size && base[p + 1] == '\n') {
                end_size = 2;
                break;
            }
            ++p;
        }
    } else {
        while (p < size) {
            const char c = base[p];
            if (c == '\n') {
                end_size = 1;
                break;
            }
            if (c == '\r') {
                end_size = p + 1 < size && base[p + 1] == '\n' ? 2 : 1;
                break;
            }
            p += pairs_ && static_cast<unsigned char>(c) >= 0x80 && p + 1 < size ? 2 : 1;
        }
        if (p > size) p = size;
    }
    line = text_.substr(start_, p - start_);
    end = text_.substr(p, end_size);
    start_ = p + end_size;
    return true;
}

std::string_view first_line_end(std::string_view text, LineEnds ends, bool pairs) noexcept {
    LineReader reader(text, ends, pairs);
    std::string_view line, end;
    if (reader.next(line, end) && !end.empty()) return end;
    return kCrLf;
}

}  // namespace bigsub
