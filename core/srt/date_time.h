// The date-and-time reader and the timing-line test built on it. A line of a
// subtitle file is a timing line when its first 8 bytes read as a time of day.
#pragma once

#include <string_view>

#include "core/text/byte_text.h"

namespace bigsub {

// The value of 100-01-01 00:00:00, given for every text that cannot be read.
inline constexpr double kDateTimeFailure = -657434.0;

// Reads year, month, day, hour, minute and second. Gives days since
// 1899-12-30 with the time of day as the fraction, or kDateTimeFailure for a
// text it cannot read. Never corrects a field that is out of range.
double parse_date_time(std::string_view text);

// True when the fixed date "1971/09/17/" followed by the line's first 8 bytes
// reads as a date and time, and the line is at least 9 bytes long.
bool is_timing_line(std::string_view line) noexcept;

// The same test for a text whose two-byte characters are not GBK's: only a
// line whose first 8 bytes are ASCII can be a timing line.
bool is_ascii_timing_line(std::string_view line) noexcept;

}  // namespace bigsub
