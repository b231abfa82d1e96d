#include "core/srt/timing_line.h"

#include <array>
#include <cstring>

#include "core/srt/date_time.h"
#include "core/srt/srt_cues.h"
#include "core/text/ascii.h"

namespace bigsub {
namespace {

constexpr std::string_view kDatePrefix = "1971/09/17/";

// Eight bytes below 0x80 fold to themselves, and the only way the reader
// takes all eight as a time is hh?mm?ss: two digits in each field and both
// separators. Checked directly, since nearly every line of a file is such.
bool is_ascii_time(const char* p) noexcept {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto separator = [](char c) { return c == '/' || c == '-' || c == ':' || c == '.'; };
    if (!digit(p[0]) || !digit(p[1]) || !separator(p[2]) || !digit(p[3]) || !digit(p[4]) ||
        !separator(p[5]) || !digit(p[6]) || !digit(p[7])) {
        return false;
    }
    const auto field = [p](int at) { return (p[at] - '0') * 10 + (p[at + 1] - '0'); };
    return field(0) <= 23 && field(3) <= 59 && field(6) <= 59;
}

}  // namespace

bool is_timing_line(std::string_view line) noexcept {
    // Only the first 9 bytes matter: 8 are read, and a ninth makes the line
    // long enough. A zero byte among them ends the text early.
    line = as_text(line.substr(0, 9));
    if (line.size() < 9) return false;
    if (ascii::is_ascii(line.substr(0, 8))) return is_ascii_time(line.data());
    // A time begins with a digit, a separator or a unit. A two-byte
    // character can only fold to one (A3 ..) or be one (时 分 秒); any other
    // leaves the piece unread from its first byte, as in most caption lines.
    const auto lead = static_cast<unsigned char>(line[0]);
    if (lead >= 0x80 && lead != 0xA3 && lead != 0xCA && lead != 0xB7 && lead != 0xC3) return false;
    // The joined text is the prefix and 8 bytes: it always fits here.
    std::array<char, kDatePrefix.size() + 8> joined;
    std::memcpy(joined.data(), kDatePrefix.data(), kDatePrefix.size());
    std::memcpy(joined.data() + kDatePrefix.size(), line.data(), 8);
    return parse_date_time({joined.data(), joined.size()}) != kDateTimeFailure;
}

bool is_ascii_timing_line(std::string_view line) noexcept {
    line = as_text(line.substr(0, 9));
    return line.size() == 9 && ascii::is_ascii(line.substr(0, 8)) && is_ascii_time(line.data());
}

bool is_timing_line_in(const Codec& codec, std::string_view line) noexcept {
    return codec.folds_full_width ? is_timing_line(line) : is_ascii_timing_line(line);
}

bool is_cue_timing_line_in(const Codec& codec, std::string_view line) noexcept {
    if (is_timing_line_in(codec, line)) return true;
    // Most lines are text, which starts (after blanks) with neither a digit
    // nor "-": turned away without reading them.
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos ||
        !((line[first] >= '0' && line[first] <= '9') || line[first] == '-')) {
        return false;
    }
    std::int64_t start_ms = 0, end_ms = 0;
    return read_srt_timing(line, start_ms, end_ms);
}

}  // namespace bigsub
