// A reader of SRT cues: an optional index line, a timing line, and the text
// lines up to the next blank line. It takes what real files hold: a missing
// index, extra blank lines, "." for ",", any line end, and text lines of a
// cue that runs into the next one without a blank line between them.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace bigsub {

struct SrtCue {
    std::int64_t start_ms = 0;
    std::int64_t end_ms = 0;
    std::vector<std::string_view> lines;  // views into the text read
};

// An index line: a number, with blanks around it allowed.
bool is_index_line(std::string_view line) noexcept;

// Reads "H:MM:SS,mmm --> H:MM:SS,mmm" (hours of one to six digits, "," or
// "." before one to three fraction digits, which may be left out), with any
// blanks around the arrow and anything after the second time.
bool read_srt_timing(std::string_view line, std::int64_t& start_ms, std::int64_t& end_ms) noexcept;

// Hands each cue of a text in an ASCII-compatible encoding to `take`, in
// order, one at a time. Lines that belong to no cue (stray text before a
// timing line) are passed over.
void for_each_srt_cue(std::string_view text, const std::function<void(const SrtCue&)>& take);

// All the cues at once.
std::vector<SrtCue> read_srt_cues(std::string_view text);

}  // namespace bigsub
