// Everything a form inserts into a file, built once per file in the code
// page the text is written in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/codecs/codec.h"
#include "core/forms/conversion_options.h"

namespace bigsub {

struct Inserts {
    std::string font, promo_font;
    std::string size_number, promo_size_number;
    std::string style, promo;           // braces
    std::string font_open, promo_open;  // font
    std::string outline_bgr;            // ass: BBGGRR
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
