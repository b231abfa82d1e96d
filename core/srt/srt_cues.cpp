#include "core/srt/srt_cues.h"

#include <algorithm>

#include "core/text/line_reader.h"

namespace bigsub {
namespace {

bool is_blank_byte(char c) noexcept {
    return c == ' ' || c == '\t';
}

bool is_digit(char c) noexcept {
    return c >= '0' && c <= '9';
}

void skip_blanks(std::string_view& s) noexcept {
    while (!s.empty() && is_blank_byte(s.front())) s.remove_prefix(1);
}

// Reads between `least` and `most` digits; false when fewer are there.
bool read_digits(std::string_view& s, std::size_t least, std::size_t most,
                 std::int64_t& value) noexcept {
    std::size_t n = 0;
    value = 0;
    while (n < most && n < s.size() && is_digit(s[n])) value = value * 10 + (s[n++] - '0');
    if (n < least) return false;
    s.remove_prefix(n);
    return true;
}

// A field of a time, with the "-" players accept before it.
bool read_field(std::string_view& s, std::size_t most, std::int64_t& value) noexcept {
    const bool negative = s.starts_with('-');
    if (negative) s.remove_prefix(1);
    if (!read_digits(s, 1, most, value)) return false;
    if (negative) value = -value;
    return true;
}

bool read_colon(std::string_view& s) noexcept {
    if (!s.starts_with(':')) return false;
    s.remove_prefix(1);
    return true;
}

// `fraction`: whether the time had one; without it nothing may be glued on.
bool read_time(std::string_view& s, std::int64_t& ms, bool& fraction) noexcept {
    // A "-" before the hours makes the whole time negative, as it reads.
    const bool negative = s.starts_with('-');
    if (negative) s.remove_prefix(1);
    std::int64_t hours, minutes, seconds, thousandths = 0;
    if (!read_field(s, 9, hours) || !read_colon(s) || !read_field(s, 3, minutes) ||
        !read_colon(s) || !read_field(s, 3, seconds)) {
        return false;
    }
    fraction = s.starts_with(',') || s.starts_with('.');
    if (fraction) {
        s.remove_prefix(1);
        const std::size_t before = s.size();
        if (!read_digits(s, 1, 3, thousandths)) return false;
        for (std::size_t n = before - s.size(); n < 3; ++n) thousandths *= 10;
        while (!s.empty() && is_digit(s.front())) s.remove_prefix(1);  // finer than we keep
    }
    ms = ((hours * 60 + minutes) * 60 + seconds) * 1000 + thousandths;
    if (negative) ms = -ms;
    return true;
}

// The shape nearly every timing line has, "00:00:01,000 --> 00:00:04,500",
// read at fixed places; anything may follow it. Reads as the general reader
// below does, only faster.
bool read_usual_timing(std::string_view line, std::int64_t& start_ms,
                       std::int64_t& end_ms) noexcept {
    constexpr std::string_view kShape = "00:00:00,000 --> 00:00:00,000";
    if (line.size() < kShape.size()) return false;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        if (kShape[i] == '0' ? !is_digit(line[i]) : line[i] != kShape[i]) return false;
    }
    const auto time = [line](std::size_t at) {
        const auto two = [line, at](std::size_t i) -> std::int64_t {
            return (line[at + i] - '0') * 10 + (line[at + i + 1] - '0');
        };
        const std::int64_t thousandths =
            (line[at + 9] - '0') * 100 + (line[at + 10] - '0') * 10 + (line[at + 11] - '0');
        return ((two(0) * 60 + two(3)) * 60 + two(6)) * 1000 + thousandths;
    };
    start_ms = time(0);
    end_ms = time(17);
    return true;
}

bool is_blank(std::string_view line) noexcept {
    skip_blanks(line);
    return line.empty();
}

}  // namespace

bool is_index_line(std::string_view line) noexcept {
    skip_blanks(line);
    std::size_t n = 0;
    while (n < line.size() && is_digit(line[n])) ++n;
    if (n == 0) return false;
    line.remove_prefix(n);
    return is_blank(line);
}

bool read_srt_timing(std::string_view line, std::int64_t& start_ms, std::int64_t& end_ms) noexcept {
    if (read_usual_timing(line, start_ms, end_ms)) return true;
    skip_blanks(line);
    std::int64_t start, end;
    bool fraction;
    if (!read_time(line, start, fraction)) return false;
    skip_blanks(line);
    if (!line.starts_with("-->")) return false;
    line.remove_prefix(3);
    skip_blanks(line);
    if (!read_time(line, end, fraction)) return false;
    // "00:00:02:000" is not a time of this form cut short.
    if (!fraction && !is_blank(line)) return false;
    start_ms = std::max<std::int64_t>(start, 0);
    end_ms = std::max<std::int64_t>(end, 0);
    return true;
}

void for_each_srt_cue(std::string_view text, const std::function<void(const SrtCue&)>& take) {
    // A byte order mark would hide a first timing line that has no index.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    LineReader reader(text, LineEnds::any, false);
    std::string_view line, end;
    SrtCue cue;
    bool more = reader.next(line, end);
    while (more && !read_srt_timing(line, cue.start_ms, cue.end_ms)) more = reader.next(line, end);
    while (more) {
        cue.timing = line;
        cue.lines.clear();
        std::int64_t next_start = 0, next_end = 0;
        bool next_cue = false;
        while (!next_cue && (more = reader.next(line, end))) {
            // Most lines are text that starts with neither a digit nor "-":
            // they can be neither a timing line nor an index.
            std::string_view body = line;
            skip_blanks(body);
            if (body.empty()) continue;
            if (!is_digit(body.front()) && body.front() != '-') {
                cue.lines.push_back(line);
            } else if (read_srt_timing(line, next_start, next_end)) {
                next_cue = true;
            } else if (is_index_line(line)) {
                // An index starts the next cue when only blank lines stand
                // between it and a timing line; otherwise it is text.
                LineReader ahead = reader;
                std::string_view after, after_end;
                bool found = ahead.next(after, after_end);
                while (found && is_blank(after)) found = ahead.next(after, after_end);
                if (found && read_srt_timing(after, next_start, next_end)) {
                    reader = ahead;
                    line = after;
                    next_cue = true;
                } else {
                    cue.lines.push_back(line);
                }
            } else {
                cue.lines.push_back(line);
            }
        }
        take(cue);
        cue.start_ms = next_start;
        cue.end_ms = next_end;
    }
}

std::vector<SrtCue> read_srt_cues(std::string_view text) {
    std::vector<SrtCue> cues;
    for_each_srt_cue(text, [&cues](const SrtCue& cue) { cues.push_back(cue); });
    return cues;
}

}  // namespace bigsub
