// Enlarging an existing ASS or SSA script in place: every style's font size,
// outline, shadow and vertical margin, and the \fs, \bord and \shad overrides
// inside the events' {...} blocks, are multiplied by a percentage; every other
// byte stays as it was. Typeset signs (lines placed or built by hand with
// \pos, \move, \clip, \iclip, \org or a drawing) are kept as they are, with
// the styles only they use, unless they are to be scaled whole. The original
// values are kept in comment lines at the top of [Script Info], so that
// scaling again starts from the original and undoing gives back the original
// bytes exactly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ass/ass_look.h"
#include "core/codecs/encoding.h"
#include "core/text/byte_text.h"

namespace bigsub {

inline constexpr double kMinScalePercent = 10;
inline constexpr double kMaxScalePercent = 1000;

// "150" or "150%", from 10 to 1000; kept to two decimals.
std::optional<double> scale_percent_from_text(std::string_view text) noexcept;

struct ScaledScript {
    bool ok = false;
    std::string error;  // why not, when not ok; nothing is to be written then
    Encoding encoding = Encoding::gbk;
    ByteBuffer output;            // the new script when ok
    std::int32_t styles = 0;      // style lines scaled
    std::int32_t overrides = 0;   // overrides scaled
    std::int32_t signs_kept = 0;  // signs left as they were
    bool was_scaled = false;      // the script held an earlier scale, which was replaced
    bool unchanged = false;       // output holds the very bytes given
};

// What becomes of typeset signs.
enum class SignScaling {
    // Left as they are: their tags, and the styles only signs use. A sign on
    // a style that grows gets that style's own sizes as tags of its own.
    kept,
    // Scaled whole around their anchor (\pos or \move): sizes, clip
    // rectangles and drawings, the \org point. A sign without an anchor is
    // kept.
    whole,
};

// The script scaled by `percent` with `look` applied, starting from its
// original values when BigSub scaled it before. Scaling by 100 with no look
// gives the original. The script is in `encoding`, or in the one detected.
ScaledScript scale_script(std::string_view bytes, double percent, const AssLook& look,
                          std::optional<Encoding> encoding = std::nullopt,
                          SignScaling signs = SignScaling::kept);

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
