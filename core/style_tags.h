// The two tag texts the conversion inserts: `style_tag` after every timing
// line, `promo_tag` at the start of each promotional caption. They are the
// program's only global state, owned here for the life of the program.
#pragma once

#include <string_view>

#include "core/byte_text.h"

namespace bigsub {

// GBK: {\3c&Hd22c01&}{\fn黑体\fs30} and {}{\fn宋体\fs32}.
inline constexpr std::string_view kStyleTagDefault = "{\\3c&Hd22c01&}{\\fn\xBA\xDA\xCC\xE5\\fs30}";
inline constexpr std::string_view kPromoTagDefault = "{}{\\fn\xCB\xCE\xCC\xE5\\fs32}";
inline constexpr std::string_view kStyleTagStem = "{\\3c&Hd22c01&}{\\fn\xBA\xDA\xCC\xE5\\fs";
inline constexpr std::string_view kPromoTagStem = "{}{\\fn\xCB\xCE\xCC\xE5\\fs";

// The current tags; empty before the first reset and after release.
const ByteText& style_tag() noexcept;
const ByteText& promo_tag() noexcept;

// Sets both tags to their defaults.
void reset_style_tags();

// Rebuilds both tags from the font-size box's text, or neither: the style
// tag takes the text as it stands, the promotional tag the number read from
// it plus 2. A text whose number is not above 1 (by more than 1e-7) is
// refused; gives whether the text was accepted.
bool rebuild_style_tags(std::string_view box_text);

// Releases both tags; nothing uses them afterwards.
void release_style_tags() noexcept;

}  // namespace bigsub
