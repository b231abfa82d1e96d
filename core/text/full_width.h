// The full-width fold both readers of the program apply first, the
// date-time reader and the number reader.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/text/byte_text.h"

namespace bigsub {

// Folds the GBK full-width forms of printable ASCII, the ideographic space,
// the full-width tilde and the two star signs to single ASCII bytes. A byte of
// 0x80 or above always pairs with the byte after it; one left without a
// partner at the end is dropped.
ByteText fold_full_width(std::string_view text);

// The same fold written to `out`, which must hold text.size() bytes (the fold
// never grows a text), for callers that keep short texts on the stack. Gives
// the folded length.
std::size_t fold_full_width_into(std::string_view text, char* out) noexcept;

}  // namespace bigsub
