// Sizes people can name: normal, large and xlarge, and shares of the
// picture height (N%), as the font size that gives them. A share is the
// height of the fill of a line of Chinese characters (the glyphs' own
// height, without outline or shadow) over the picture height, as libass
// draws it in a script 288 high, which is what the ass form writes and
// what FFmpeg and mpv give the font form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bigsub {

// The font size for "normal" (5%), "large" (7.5%), "xlarge" (10%) or "N%"
// (N from 2 to 20, decimals allowed), as whole digits the size box takes;
// nothing for any other text.
std::optional<std::string> named_size(std::string_view text);

// The share of the picture height (in percent) the fill of Chinese text
// takes at `font_size`.
double height_percent(double font_size) noexcept;

// "8.2%": the share, one decimal.
std::string percent_text(double percent);

}  // namespace bigsub
