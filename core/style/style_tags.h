// The two tag texts the conversion inserts: `style` after every timing line,
// `promo` at the start of each promotional caption. A plain value: whoever
// converts owns the current pair and passes it along.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/text/byte_text.h"

namespace bigsub {

// GBK: {\3c&Hd22c01&}{\fn黑体\fs30} and {}{\fn宋体\fs32}.
inline constexpr std::string_view kStyleTagDefault = "{\\3c&Hd22c01&}{\\fn\xBA\xDA\xCC\xE5\\fs30}";
inline constexpr std::string_view kPromoTagDefault = "{}{\\fn\xCB\xCE\xCC\xE5\\fs32}";
inline constexpr std::string_view kStyleTagStem = "{\\3c&Hd22c01&}{\\fn\xBA\xDA\xCC\xE5\\fs";
inline constexpr std::string_view kPromoTagStem = "{}{\\fn\xCB\xCE\xCC\xE5\\fs";

struct RgbColour {
    std::uint8_t red = 0x01;
    std::uint8_t green = 0x2C;
    std::uint8_t blue = 0xD2;
};

// The one builder of the tags every form and the window insert:
// {\3c&HBBGGRR&}{\fnFONT\fsSIZE} with the colour in lower-case hex, and
// {}{\fnFONT\fsSIZE} for a promotional caption. Font and size are bytes in
// the text's own encoding.
std::string style_tag(const RgbColour& outline, std::string_view font, std::string_view size);
std::string promo_tag(std::string_view font, std::string_view size);

// GBK: 黑体 (the caption font), 宋体 (the promotional captions' font).
inline constexpr std::string_view kCaptionFontGbk = "\xBA\xDA\xCC\xE5";
inline constexpr std::string_view kPromoFontGbk = "\xCB\xCE\xCC\xE5";
// Their Latin family names, for code pages that cannot hold the Chinese.
inline constexpr std::string_view kCaptionFontLatin = "SimHei";
inline constexpr std::string_view kPromoFontLatin = "SimSun";

// An empty pair is what there is before the first reset and after release.
struct StyleTags {
    ByteText style;
    ByteText promo;
    // The font-size text both were built from: what a conversion takes,
    // building the tags again in the file's own code page and form.
    ByteText size;

    bool operator==(const StyleTags&) const = default;
};

StyleTags default_style_tags();

// Both tags built from the font-size box's text: the style tag takes the
// text as it stands, the promotional tag the number read from it plus 2.
// Nothing when the number is not above 1 by more than 1e-7, so the caller
// keeps its current pair whole.
std::optional<StyleTags> style_tags_for(std::string_view size_text);

}  // namespace bigsub
