// Numbers in a script's fields and tags, read and written without the C
// runtime so that no locale changes them. Shared by the scaling and the look.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace bigsub::ass_numbers {

// The length of a number at the start of `text`: an optional sign, then
// digits with at most one point, at least one digit. 0 when there is none.
std::size_t number_length(std::string_view text) noexcept;

// The value of a whole text that is one number (see number_length).
std::optional<double> number_value(std::string_view text) noexcept;

// A value of at most 1e12 with up to `decimals` (0 or 2) decimals, trailing
// zeros dropped: 30, 19.5, 2.25.
std::string number_text(double value, int decimals);

}  // namespace bigsub::ass_numbers
