// What every form inserts into a file (the fonts, the sizes, the five
// promotional captions), built once per file in the code page the inserts
// are written in. Each form builds its own tags from these in its own file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/codecs/codec.h"
#include "core/forms/conversion_options.h"

namespace bigsub {

struct PromoCaption {
    std::int32_t count_before;  // timing lines before the one that gets it
    std::string_view text;      // one line of GBK, no CR or LF
    std::string_view latin;     // the same in ASCII, for code pages without Chinese
};

// Our captions, keyed by the number of timing lines (or cues) before the
// line: the 1st, 157th, 486th, 713th and 1051st carry them.
extern const std::array<PromoCaption, 5> promo_captions;

struct Inserts {
    const Codec* codec = nullptr;  // the code page of every text here
    std::string font, promo_font;
    std::string size_number, promo_size_number;
    std::array<std::string, 5> captions;
    bool captions_on = true;
    // How wide a caption line may be at the size (see line_room); 0 where
    // the form breaks no lines.
    std::int64_t room = 0;

    // The caption for the timing line or cue with `count` before it, or null.
    const std::string* caption_for(std::size_t count) const noexcept;
};

struct InsertsResult {
    Inserts inserts;
    std::string error;  // why not, when not empty
};

// The inserts in `codec`'s bytes. A font or caption the code page cannot
// hold falls back to a Latin form of it; a font name given by the user that
// it cannot hold is an error.
InsertsResult make_inserts(const ConversionOptions& options, const Codec& codec);

}  // namespace bigsub
