// The braces form: after every timing line of a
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
#include "core/forms/inserts.h"
#include "core/srt/timing_line.h"
#include "core/text/byte_text.h"
#include "core/text/line_reader.h"

namespace bigsub {

using PieceSink = std::function<void(std::string_view)>;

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

// A count as the 32-bit number the window shows.
std::int32_t clamp_count(std::size_t count) noexcept;

}  // namespace bigsub
