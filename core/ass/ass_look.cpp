#include "core/ass/ass_look.h"

#include <cmath>

#include "core/ass/ass_numbers.h"

namespace bigsub {

using ass_numbers::number_text;
using ass_numbers::number_value;

std::string ass_look_value(AssStyleField field, std::string_view value, const AssLook& look) {
    switch (field) {
        case AssStyleField::outline:
            if (look.outline) return number_text(*look.outline, 2);
            if (look.box) {
                const std::optional<double> width = number_value(value);
                return width && *width >= kAssBoxPadding ? std::string(value)
                                                         : number_text(kAssBoxPadding, 2);
            }
            return std::string(value);
        case AssStyleField::shadow:
            return look.shadow ? number_text(*look.shadow, 2) : std::string(value);
        case AssStyleField::margin:
            return look.margin ? std::to_string(*look.margin) : std::string(value);
        case AssStyleField::border_style:
            return look.box ? "3" : std::string(value);
        case AssStyleField::outline_colour:
        case AssStyleField::back_colour:
            // Renderers differ in which of the two colours they paint the
            // box in: set both.
            return look.box ? std::string(ass_box_colour(*look.box)) : std::string(value);
    }
    return std::string(value);
}

std::string_view ass_box_colour(AssBox box) noexcept {
    return box == AssBox::opaque ? "&H00000000" : "&H80000000";
}

std::optional<double> look_width_from_text(std::string_view text) noexcept {
    const std::optional<double> value = number_value(text);
    if (!value || *value < 0 || *value > kMaxLookWidth || text.starts_with("+")) {
        return std::nullopt;
    }
    return std::round(*value * 100) / 100;
}

std::optional<std::int32_t> look_margin_from_text(std::string_view text) noexcept {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != text.npos) {
        return std::nullopt;
    }
    const auto value = static_cast<std::int32_t>(*number_value(text));
    if (value > kMaxMargin) return std::nullopt;
    return value;
}

}  // namespace bigsub
