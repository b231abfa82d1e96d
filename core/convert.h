// The conversion pass: after every timing line of a subtitle text, a line
// with the style tag; after five chosen timing lines, a promotional caption
// line before it. Every byte of the text reaches the output in order.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "core/byte_text.h"

namespace bigsub {

struct PromoCaption {
    std::int32_t count_before;  // timing lines before the one that gets it
    std::string_view text;      // one line of GBK, no CR or LF
};

// Our captions, keyed by the number of timing lines before the line: the
// 1st, 157th, 486th, 713th and 1051st timing lines carry them.
extern const std::array<PromoCaption, 5> promo_captions;

struct Conversion {
    ByteBuffer output;
    std::int32_t count = 0;  // timing lines found
};

// Each line of `text` (cut at CR LF) followed by CR LF; a timing line
// followed instead by CR CR LF, [promo_tag caption CR LF,] style_tag CR LF.
Conversion convert_subtitles(std::string_view text, std::string_view style_tag,
                             std::string_view promo_tag);

// The same output handed over piece by piece, in order, without building it
// whole: for writers that send it straight on. Gives the count.
std::int32_t convert_subtitles_to(std::string_view text, std::string_view style_tag,
                                  std::string_view promo_tag,
                                  const std::function<void(std::string_view)>& put);

}  // namespace bigsub
