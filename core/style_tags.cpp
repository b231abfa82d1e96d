#include "core/style_tags.h"

#include "core/number_text.h"

namespace bigsub {
namespace {

struct StyleTags {
    ByteText style;
    ByteText promo;
};

StyleTags& tags() noexcept {
    static StyleTags instance;
    return instance;
}

}  // namespace

const ByteText& style_tag() noexcept {
    return tags().style;
}
const ByteText& promo_tag() noexcept {
    return tags().promo;
}

void reset_style_tags() {
    tags().style = ByteText(kStyleTagDefault);
    tags().promo = ByteText(kPromoTagDefault);
}

bool rebuild_style_tags(std::string_view box_text) {
    box_text = as_text(box_text);
    constexpr double kBase = 1.0;
    constexpr double kMargin = 1e-7;
    constexpr double kStep = 2.0;
    const double size = text_to_number(box_text);
    if (!(size - kBase > kMargin)) return false;
    // Build both before replacing either, so that the pair always matches.
    ByteText style = join_bytes({kStyleTagStem, box_text, "}"});
    ByteText promo = join_bytes({kPromoTagStem, number_to_text(size + kStep), "}"});
    tags().style = std::move(style);
    tags().promo = std::move(promo);
    return true;
}

void release_style_tags() noexcept {
    ByteText().swap(tags().style);
    ByteText().swap(tags().promo);
}

}  // namespace bigsub
