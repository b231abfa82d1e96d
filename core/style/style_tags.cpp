#include "core/style/style_tags.h"

#include "core/style/number_text.h"
#include "core/text/ascii.h"

namespace bigsub {

std::string style_tag(const RgbColour& outline, std::string_view font, std::string_view size) {
    std::string tag = "{\\3c&H";
    for (const std::uint8_t value : {outline.blue, outline.green, outline.red}) {
        tag += ascii::kHexLower[value >> 4];
        tag += ascii::kHexLower[value & 0xF];
    }
    tag += "&}";
    tag += promo_tag(font, size).substr(2);  // the same {\fn..\fs..} block
    return tag;
}

std::string promo_tag(std::string_view font, std::string_view size) {
    return join_bytes({"{}{\\fn", font, "\\fs", size, "}"});
}

StyleTags default_style_tags() {
    return {ByteText(kStyleTagDefault), ByteText(kPromoTagDefault), "30"};
}

std::optional<StyleTags> style_tags_for(std::string_view size_text) {
    size_text = as_text(size_text);
    constexpr double kBase = 1.0;
    constexpr double kMargin = 1e-7;
    constexpr double kStep = 2.0;
    const double size = text_to_number(size_text);
    if (!(size - kBase > kMargin)) return std::nullopt;
    return StyleTags{style_tag(RgbColour{}, kCaptionFontGbk, size_text),
                     promo_tag(kPromoFontGbk, number_to_text(size + kStep)), ByteText(size_text)};
}

}  // namespace bigsub
