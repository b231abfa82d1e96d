#include "core/style_tags.h"

#include "core/number_text.h"

namespace bigsub {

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
    return StyleTags{join_bytes({kStyleTagStem, size_text, "}"}),
                     join_bytes({kPromoTagStem, number_to_text(size + kStep), "}"}),
                     ByteText(size_text)};
}

}  // namespace bigsub
