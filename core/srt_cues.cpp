#include "core/srt_cues.h"

#include "core/line_reader.h"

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

bool read_time(std::string_view& s, std::int64_t& ms) noexcept {
    std::int64_t hours, minutes, seconds, fraction = 0;
    if (!read_digits(s, 1, 6, hours) || s.empty() || s.front() != ':') return false;
    s.remove_prefix(1);
    if (!read_digits(s, 2, 2, minutes) || minutes > 59 || s.empty() || s.front() != ':') {
        return false;
    }
    s.remove_prefix(1);
    if (!read_digits(s, 2, 2, seconds) || seconds > 59) return false;
    if (!s.empty() && (s.front() == ',' || s.front() == '.')) {
        s.remove_prefix(1);
        const std::size_t before = s.size();
        if (!read_digits(s, 1, 3, fraction)) return false;
        for (std::size_t n = before - s.size(); n < 3; ++n) fraction *= 10;
    }
    ms = ((hours * 60 + minutes) * 60 + seconds) * 1000 + fraction;
    return true;
}

bool is_blank(std::string_view line) noexcept {
    skip_blanks(line);
    return line.empty();
}

bool is_timing(std::string_view line) noexcept {
    std::int64_t start, end;
    return read_srt_timing(line, start, end);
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
    skip_blanks(line);
    std::int64_t start, end;
    if (!read_time(line, start)) return false;
    skip_blanks(line);
    if (!line.starts_with("-->")) return false;
    line.remove_prefix(3);
    skip_blanks(line);
    if (!read_time(line, end)) return false;
    // Something glued to the second time is not a time of this form.
    if (!line.empty() && !is_blank_byte(line.front())) return false;
    start_ms = start;
    end_ms = end;
    return true;
}

void for_each_srt_cue(std::string_view text, const std::function<void(const SrtCue&)>& take) {
    LineReader reader(text, LineEnds::any, false);
    std::string_view line, end;
    bool more = reader.next(line, end);
    SrtCue cue;
    while (more) {
        if (!read_srt_timing(line, cue.start_ms, cue.end_ms)) {
            more = reader.next(line, end);
            continue;
        }
        cue.lines.clear();
        more = reader.next(line, end);
        while (more && !is_blank(line) && !is_timing(line)) {
            if (is_index_line(line)) {
                // An index right before a timing line starts the next cue,
                // even without the blank line that should come first.
                LineReader ahead = reader;
                std::string_view next, next_end;
                if (ahead.next(next, next_end) && is_timing(next)) break;
            }
            cue.lines.push_back(line);
            more = reader.next(line, end);
        }
        take(cue);
    }
}

std::vector<SrtCue> read_srt_cues(std::string_view text) {
    std::vector<SrtCue> cues;
    for_each_srt_cue(text, [&cues](const SrtCue& cue) { cues.push_back(cue); });
    return cues;
}

}  // namespace bigsub
