// Enlarging an existing ASS or SSA script in place: every style's font size,
// outline, shadow and vertical margin, and the \fs, \bord and \shad overrides
// inside the events' {...} blocks, are multiplied by a percentage; every other
// byte stays as it was. The original values are kept in comment lines at the
// top of [Script Info], so that scaling again starts from the original and
// undoing gives back the original bytes exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/codecs/encoding.h"
#include "core/text/byte_text.h"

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
// writer that makes its own styles, the same rules as for scaled scripts.
std::string ass_look_value(AssStyleField field, std::string_view value, const AssLook& look);

inline constexpr double kMinScalePercent = 10;
inline constexpr double kMaxScalePercent = 1000;
inline constexpr double kMaxLookWidth = 100;       // --outline, --shadow
inline constexpr std::int32_t kMaxMargin = 10000;  // --margin

// "150" or "150%", from 10 to 1000; kept to two decimals.
std::optional<double> scale_percent_from_text(std::string_view text) noexcept;
// A width for --outline or --shadow: a number from 0 to 100.
std::optional<double> look_width_from_text(std::string_view text) noexcept;
// A margin for --margin: whole pixels from 0 to 10000.
std::optional<std::int32_t> look_margin_from_text(std::string_view text) noexcept;

struct ScaledScript {
    bool ok = false;
    std::string error;  // why not, when not ok; nothing is to be written then
    Encoding encoding = Encoding::gbk;
    ByteBuffer output;           // the new script when ok
    std::int32_t styles = 0;     // style lines
    std::int32_t overrides = 0;  // \fs, \bord and \shad overrides
    bool was_scaled = false;     // the script held an earlier scale, which was replaced
};

// The script scaled by `percent` with `look` applied, starting from its
// original values when BigSub scaled it before. Scaling by 100 with no look
// gives the original. The script is in `encoding`, or in the one detected.
ScaledScript scale_script(std::string_view bytes, double percent, const AssLook& look,
                          std::optional<Encoding> encoding = std::nullopt);

struct UndoneScript {
    enum class Outcome {
        undone,   // output holds the original
        nothing,  // BigSub never scaled this script: leave it alone
        failed,   // error says why; leave it alone
    };
    Outcome outcome = Outcome::failed;
    std::string error;
    Encoding encoding = Encoding::gbk;
    ByteBuffer output;
};

// The original bytes of a script BigSub scaled. A script whose scaled
// values were edited since is refused rather than half restored.
UndoneScript undo_script_scale(std::string_view bytes,
                               std::optional<Encoding> encoding = std::nullopt);

// True when the bytes hold BigSub's record of a scale.
bool is_scaled_script(std::string_view bytes, std::optional<Encoding> encoding = std::nullopt);

}  // namespace bigsub
