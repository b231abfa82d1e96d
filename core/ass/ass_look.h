// The legibility look of a script's styles (outline, shadow, a box behind
// the text, the vertical margin): set on an existing script as it is scaled,
// and on the styles the ass form writes, by the same rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bigsub {

// The box behind the text: BorderStyle 3, drawn in black.
enum class AssBox {
    half_transparent,
    opaque,
};

// Legibility settings for every style of a script; an unset one leaves that
// field as it is. Widths and margins are in the script's own pixels.
struct AssLook {
    std::optional<double> outline;  // Outline
    std::optional<double> shadow;   // Shadow
    std::optional<AssBox> box;      // BorderStyle 3, box colour in OutlineColour and BackColour
    std::optional<std::int32_t> margin;  // MarginV
    bool empty() const noexcept { return !outline && !shadow && !box && !margin; }
};

// The colour of the box, as a style field (&HAABBGGRR).
std::string_view ass_box_colour(AssBox box) noexcept;
// A box reaches as far around the text as the outline would; libass draws
// none for an outline of 0. With a box and no outline given, a style with
// a thinner outline gets this one.
inline constexpr double kAssBoxPadding = 2;

// The style fields a look sets.
enum class AssStyleField {
    outline,
    shadow,
    margin,  // MarginV
    border_style,
    outline_colour,  // OutlineColour (SSA: TertiaryColour)
    back_colour,
};

// What a style field whose text is `value` becomes under the look: for a
// writer that makes its own styles, and for a scaled script after its
// values were scaled.
std::string ass_look_value(AssStyleField field, std::string_view value, const AssLook& look);

inline constexpr double kMaxLookWidth = 100;       // --outline, --shadow
inline constexpr std::int32_t kMaxMargin = 10000;  // --margin

// A width for --outline or --shadow: a number from 0 to 100.
std::optional<double> look_width_from_text(std::string_view text) noexcept;
// A margin for --margin: whole pixels from 0 to 10000.
std::optional<std::int32_t> look_margin_from_text(std::string_view text) noexcept;

}  // namespace bigsub
