// The timing-line test: a line of a subtitle file is a timing line when its
// first 8 bytes read as a time of day (core/srt/date_time.h reads them).
#pragma once

#include <string_view>

#include "core/codecs/codec.h"

namespace bigsub {

// True when the fixed date "1971/09/17/" followed by the line's first 8 bytes
// reads as a date and time, and the line is at least 9 bytes long.
bool is_timing_line(std::string_view line) noexcept;

// The same test for a text whose two-byte characters are not GBK's: only a
// line whose first 8 bytes are ASCII can be a timing line.
bool is_ascii_timing_line(std::string_view line) noexcept;

// Whether a line of a text in `codec` is a timing line: the window's test
// for GBK and GB18030 (which fold full-width forms), its ASCII half for
// every other code page, whose two-byte characters are not GBK's.
bool is_timing_line_in(const Codec& codec, std::string_view line) noexcept;

// The font form's test, as lenient as players (and the ass form's cue
// reader): the window's, or any timing line read_srt_timing takes (one-digit
// fields, negative times, no fraction, ...).
bool is_cue_timing_line_in(const Codec& codec, std::string_view line) noexcept;

}  // namespace bigsub
