#include "core/text/line_reader.h"

#include <cstring>

namespace bigsub {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::size_t kNone = std::string_view::npos;

// The first `c` at or after `from`, or kNone.
std::size_t find_byte(std::string_view text, char c, std::size_t from) noexcept {
    if (from >= text.size()) return kNone;
    const void* hit = std::memchr(text.data() + from, c, text.size() - from);
    return hit == nullptr ? kNone
                          : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

}  // namespace

LineEnds resolve_line_ends(std::string_view text, LineEnds ends) noexcept {
    if (ends != LineEnds::follow) return ends;
    const std::size_t first_crlf = text.find(kCrLf);
    if (first_crlf == kNone) {
        // A text without any line end is one line whichever way it is cut:
        // the window's rule then gives it its CR LF.
        return text.find_first_of("\r\n") == kNone ? LineEnds::crlf : LineEnds::any;
    }
    // A file whose line ends are mostly lone CRs or LFs, with some CR LFs
    // among them (an old Mac file with a CR LF at its end, an LF file whose
    // two-line captions break at CR LF), is cut at its own line ends: CR LF
    // rules only where CR LFs are at least as many as the others.
    // Counted without branches in blocks of byte-wide counters, which the
    // compiler vectorises: a big file is counted at the speed of memory.
    std::size_t crs = 0, lfs = 0, crlfs = 0;
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t last = text.size() - 1;
    for (std::size_t i = 0; i < last;) {
        const std::size_t block_end = last - i < 255 ? last : i + 255;
        unsigned char cr = 0, lf = 0, crlf = 0;
        for (; i < block_end; ++i) {
            const unsigned char is_cr = bytes[i] == '\r';
            cr = static_cast<unsigned char>(cr + is_cr);
            lf = static_cast<unsigned char>(lf + (bytes[i] == '\n'));
            crlf = static_cast<unsigned char>(crlf + (is_cr & (bytes[i + 1] == '\n')));
        }
        crs += cr;
        lfs += lf;
        crlfs += crlf;
    }
    crs += bytes[last] == '\r';
    lfs += bytes[last] == '\n';
    const std::size_t lone_crs = crs - crlfs;
    return lone_crs + (lfs - crlfs) > crlfs ? LineEnds::any : LineEnds::crlf;
}

LineReader::LineReader(std::string_view text, LineEnds ends, bool gbk_pairs) noexcept
    : text_(text), ends_(resolve_line_ends(text, ends)), gbk_pairs_(gbk_pairs), scanner_(text) {}

bool LineReader::next(std::string_view& line, std::string_view& end) noexcept {
    if (ends_ == LineEnds::crlf && gbk_pairs_) {
        // The window's own splitting, kept exactly.
        if (!scanner_.next(line)) return false;
        end = scanner_.ended_in_crlf() ? kCrLf : std::string_view();
        return true;
    }
    const std::size_t size = text_.size();
    if (start_ >= size) return false;
    std::size_t p = kNone;
    std::size_t end_size = 0;
    if (ends_ == LineEnds::crlf) {
        for (std::size_t from = start_;; from = p + 1) {
            p = find_byte(text_, '\r', from);
            if (p == kNone || (p + 1 < size && text_[p + 1] == '\n')) break;
        }
        end_size = p == kNone ? 0 : 2;
    } else {
        if (next_cr_ != kNone && next_cr_ < start_) next_cr_ = find_byte(text_, '\r', start_);
        if (next_lf_ != kNone && next_lf_ < start_) next_lf_ = find_byte(text_, '\n', start_);
        if (start_ == 0) {
            next_cr_ = find_byte(text_, '\r', 0);
            next_lf_ = find_byte(text_, '\n', 0);
        }
        p = next_cr_ < next_lf_ ? next_cr_ : next_lf_;
        if (p != kNone) end_size = text_[p] == '\r' && next_lf_ == p + 1 ? 2 : 1;
    }
    if (p == kNone) p = size;
    line = text_.substr(start_, p - start_);
    end = text_.substr(p, end_size);
    start_ = p + end_size;
    return true;
}

std::string_view first_line_end(std::string_view text, LineEnds ends) noexcept {
    LineReader reader(text, ends, false);
    std::string_view line, end;
    if (reader.next(line, end) && !end.empty()) return end;
    return kCrLf;
}

}  // namespace bigsub
