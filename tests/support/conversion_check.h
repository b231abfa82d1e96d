// Checks a conversion's output against its input from the outside: walking
// the output along the lines of the text, only the blocks the pass inserts
// may stand between them, and each line must end in CR LF.
#pragma once

#include <string>
#include <string_view>

#include "core/text/byte_text.h"
#include "tests/support/braces_of.h"
#include "tests/support/byte_text_extras.h"

namespace bigsub::test_support {

// Empty when the output is the text's lines, each followed by CR LF, with
// only inserted blocks added; otherwise what went wrong.
inline std::string check_only_blocks_inserted(std::string_view text, const BracesOutput& result,
                                              std::string_view style, std::string_view promo) {
    const std::string_view out = result.output;
    std::size_t at = 0, inserts = 0, captions = 0;
    const auto next_is = [&](std::string_view bytes) {
        return out.substr(at, bytes.size()) == bytes;
    };
    for (const std::string& line : test_support::split_lines(text)) {
        if (!next_is(line)) return "line differs at " + std::to_string(at);
        at += line.size();
        if (next_is("\r\r\n")) {
            at += 3;
            if (captions < promo_captions.size() &&
                static_cast<std::size_t>(promo_captions[captions].count_before) == inserts) {
                const std::string block =
                    std::string(promo) + std::string(promo_captions[captions].text) + "\r\n";
                if (!next_is(block)) return "caption expected at " + std::to_string(at);
                at += block.size();
                ++captions;
            }
            if (!next_is(style)) return "style tag expected at " + std::to_string(at);
            at += style.size();
            ++inserts;
        }
        if (!next_is("\r\n")) return "line end expected at " + std::to_string(at);
        at += 2;
    }
    if (at != out.size()) return "bytes after the last line";
    if (inserts != static_cast<std::size_t>(result.count)) return "count differs from blocks";
    return {};
}

}  // namespace bigsub::test_support
