// The braces form, the window's conversion: after every timing line of a
// subtitle text, a line with the style tag; after five chosen timing lines, a
// promotional caption line before it. Every byte of the text reaches the
// output in order; what is inserted goes between lines, never into one.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/codecs/codec.h"
#include "core/text/byte_text.h"
#include "core/text/line_reader.h"

namespace bigsub {

using PieceSink = std::function<void(std::string_view)>;

struct PromoCaption {
    std::int32_t count_before;  // timing lines before the one that gets it
    std::string_view text;      // one line of GBK, no CR or LF
    std::string_view latin;     // the same in ASCII, for code pages without Chinese
};

// Our captions, keyed by the number of timing lines before the line: the
// 1st, 157th, 486th, 713th and 1051st timing lines carry them.
extern const std::array<PromoCaption, 5> promo_captions;

// Whether a line of a text in `codec` is a timing line: the window's test
// for GBK and GB18030 (which fold full-width forms), its ASCII half for
// every other code page, whose two-byte characters are not GBK's.
bool is_timing_line_in(const Codec& codec, std::string_view line) noexcept;

struct BracesTags {
    std::string_view style;
    std::string_view promo;
    // The five captions in the text's code page; null for none.
    const std::array<std::string, 5>* captions = nullptr;
    // Lines of a cue wider than this (see line_room) get BigSub's breaks;
    // 0 for none, the window's pass.
    std::int64_t room = 0;
};

// The one braces pass, for any code page and line-end rule. After a timing
// line comes its line end (one extra CR when that is CR LF, the layout
// VSFilter-family players expect), then the caption line, then the style
// tag on a line of its own. Runs of lines without a timing line go out in
// one piece. Gives the number of timing lines.
std::size_t braces_pass(std::string_view text, LineEnds ends, const Codec& codec,
                        const BracesTags& tags, const PieceSink& put);

struct Conversion {
    ByteBuffer output;
    std::int32_t count = 0;  // timing lines found
};

// The window's pass over a GBK text: each line (cut at CR LF) followed by
// CR LF; a timing line followed instead by CR CR LF, [promo_tag caption
// CR LF,] style_tag CR LF. With `ends` follow, a text without any CR LF is
// cut at its own line ends instead, and the inserted lines end as they do.
Conversion convert_subtitles(std::string_view text, std::string_view style_tag,
                             std::string_view promo_tag, LineEnds ends = LineEnds::crlf);

// The same output handed over piece by piece, in order, without building it
// whole: for writers that send it straight on. Gives the count.
std::int32_t convert_subtitles_to(std::string_view text, std::string_view style_tag,
                                  std::string_view promo_tag, const PieceSink& put);

// A count as the 32-bit number the window shows.
std::int32_t clamp_count(std::size_t count) noexcept;

}  // namespace bigsub
