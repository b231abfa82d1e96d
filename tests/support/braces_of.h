// The braces form of a GBK text with any pair of tags, straight from the one
// braces pass: what tests compare the programs' braces output against (and
// the pass with tags no size box gives, "S" and "P").
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/codecs/codec.h"
#include "core/forms/braces_pass.h"
#include "core/text/byte_text.h"

namespace bigsub::test_support {

struct BracesOutput {
    ByteBuffer output;
    std::int32_t count = 0;  // timing lines found
};

// The text up to its first zero byte, as the window's box holds it.
inline BracesOutput braces_of(std::string_view text, std::string_view style, std::string_view promo,
                              LineEnds ends = LineEnds::crlf) {
    std::array<std::string, 5> captions;
    for (std::size_t i = 0; i < captions.size(); ++i) captions[i] = promo_captions[i].text;
    BracesOutput result;
    result.count = clamp_count(braces_pass(
        as_text(text), ends, codec_of(Encoding::gbk), {as_text(style), as_text(promo), &captions},
        [&result](std::string_view piece) { result.output.append(piece); }));
    return result;
}

}  // namespace bigsub::test_support
