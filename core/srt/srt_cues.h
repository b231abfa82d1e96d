// A reader of SRT cues that keeps every cue a lenient player shows: a timing
// line starts a cue, and every non-blank line up to the next cue belongs to
// it, blank lines inside a caption included. The next cue starts at a timing
// line, or at an index line (digits alone) that only blank lines separate
// from a timing line; a missing index, extra blank lines and any line end
// are taken as they come.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace bigsub {

struct SrtCue {
    std::int64_t start_ms = 0;
    std::int64_t end_ms = 0;
    std::vector<std::string_view> lines;  // views into the text read, never blank
    std::string_view timing;              // the timing line, a view into the text read
};

// An index line: a number, with blanks around it allowed.
bool is_index_line(std::string_view line) noexcept;

// Reads "H:M:S,f --> H:M:S,f" as players do: hours of one to nine digits,
// minutes and seconds of one to three (a value over 59 carries), "," or "."
// before the fraction (its first three digits count; it may be left out), a
// "-" before a time or a field, and blanks around the arrow. After a second
// time with a fraction anything may follow (coordinates, stray text); after
// one without, only blanks. Negative times come out as zero.
bool read_srt_timing(std::string_view line, std::int64_t& start_ms, std::int64_t& end_ms) noexcept;

// Hands each cue of a text in an ASCII-compatible encoding to `take`, in
// order, one at a time. Lines before the first timing line belong to no cue
// and are passed over, as is a UTF-8 byte order mark.
void for_each_srt_cue(std::string_view text, const std::function<void(const SrtCue&)>& take);

// All the cues at once.
std::vector<SrtCue> read_srt_cues(std::string_view text);

}  // namespace bigsub
