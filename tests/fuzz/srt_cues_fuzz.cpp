// Fuzz target for the SRT cue reader, checked against a strict reading of
// the same bytes: every strict timing line starts a cue with the times it
// says; every other non-blank line after the first cue is text of a cue or
// the index of the cue after it; cues and their lines come in the order of
// the input, whole lines, never blank, never overlapping; and nothing before
// the first cue is a timing line. A timing line reads the same with a blank
// in front.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/srt/srt_cues.h"

namespace {

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_blank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// Digits alone, with blanks around them.
bool is_index(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || !is_digit(line[first])) return false;
    std::size_t n = first;
    while (n < line.size() && is_digit(line[n])) ++n;
    return is_blank(line.substr(n));
}

// Exactly "HH:MM:SS,mmm --> HH:MM:SS,mmm".
bool strict_timing(std::string_view line, std::int64_t& start, std::int64_t& end) {
    constexpr std::string_view kShape = "00:00:00,000 --> 00:00:00,000";
    if (line.size() != kShape.size()) return false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (kShape[i] == '0' ? !is_digit(line[i]) : line[i] != kShape[i]) return false;
    }
    const auto time = [line](std::size_t at) {
        const auto n = [line, at](std::size_t i, std::size_t count) {
            std::int64_t v = 0;
            for (std::size_t k = 0; k < count; ++k) v = v * 10 + (line[at + i + k] - '0');
            return v;
        };
        return ((n(0, 2) * 60 + n(3, 2)) * 60 + n(6, 2)) * 1000 + n(9, 3);
    };
    start = time(0);
    end = time(17);
    return true;
}

// The lines of the text cut at CR LF, LF and a lone CR, as views into it.
std::vector<std::string_view> reference_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t p = start;
        while (p < text.size() && text[p] != '\r' && text[p] != '\n') ++p;
        lines.push_back(text.substr(start, p - start));
        if (p < text.size() && text[p] == '\r' && p + 1 < text.size() && text[p + 1] == '\n') ++p;
        start = p + 1;
    }
    return lines;
}

enum class Role { timing, text };

struct Piece {
    Role role;
    std::size_t size;
    std::size_t cue;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    using namespace bigsub;
    std::string_view text(reinterpret_cast<const char*>(bytes), size);
    const std::vector<SrtCue> cues = read_srt_cues(text);
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const std::vector<std::string_view> lines = reference_lines(text);

    // Each piece the reader gave, by where it starts in the input.
    std::map<const char*, Piece> roles;
    const char* last = text.data();
    const auto place = [&](std::string_view piece, Role role, std::size_t cue) {
        require(piece.data() >= last && piece.data() + piece.size() <= text.data() + text.size(),
                "cues and their lines come in order, inside the input");
        require(piece.find_first_of("\r\n") == std::string_view::npos, "whole lines");
        last = piece.data() + piece.size() + 1;
        roles[piece.data()] = {role, piece.size(), cue};
    };
    for (std::size_t c = 0; c < cues.size(); ++c) {
        const SrtCue& cue = cues[c];
        place(cue.timing, Role::timing, c);
        require(cue.start_ms >= 0 && cue.end_ms >= 0, "times are never negative");
        for (std::string_view line : cue.lines) {
            place(line, Role::text, c);
            require(!is_blank(line), "cue lines are never blank");
            std::int64_t start, end;
            require(!read_srt_timing(line, start, end), "a timing line is not text");
        }
    }

    bool in_cue = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const auto found = roles.find(line.data());
        const bool placed = found != roles.end() && !line.empty();
        if (placed) require(found->second.size == line.size(), "cue lines are whole lines");
        std::int64_t start, end;
        // A blank in front changes nothing (and takes the general reading
        // instead of the fast one for the usual shape).
        std::string shifted(1, ' ');
        shifted.append(line);
        std::int64_t shifted_start = -1, shifted_end = -1;
        const bool timing = read_srt_timing(line, start, end);
        require(timing == read_srt_timing(shifted, shifted_start, shifted_end) &&
                    (!timing || (start == shifted_start && end == shifted_end)),
                "a leading blank changes no timing line");
        if (strict_timing(line, start, end)) {
            require(placed && found->second.role == Role::timing,
                    "a strict timing line starts a cue");
            const SrtCue& cue = cues[found->second.cue];
            require(cue.start_ms == start && cue.end_ms == end, "strict times read as written");
        }
        if (!in_cue) {
            require(!read_srt_timing(line, start, end) || placed,
                    "the first timing line starts a cue");
            in_cue = placed;
            continue;
        }
        if (placed) continue;
        if (is_blank(line)) continue;
        // Left out: only the index of the next cue, with blank lines between.
        require(is_index(line), "no text line is dropped");
        std::size_t next = i + 1;
        while (next < lines.size() && is_blank(lines[next])) ++next;
        const auto after = next < lines.size() ? roles.find(lines[next].data()) : roles.end();
        require(after != roles.end() && after->second.role == Role::timing,
                "an index left out stands before a cue");
    }
    require(in_cue == !cues.empty(), "a cue only where there is a timing line");
    return 0;
}
