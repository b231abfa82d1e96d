// The date-and-time reader, as the window's language reads a date and time
// (the timing-line test, core/srt/timing_line.h, is built on it).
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

}  // namespace bigsub
