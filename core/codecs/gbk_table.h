// The decoding table of the ANSI code page's two-byte characters.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bigsub {

// Lead bytes 0x81 to 0xFE; trail bytes 0x40 to 0xFE without 0x7F.
inline constexpr std::size_t kGbkLeads = 126;
inline constexpr std::size_t kGbkTrails = 190;

// The code point of lead L and trail T at (L - 0x81) * kGbkTrails + the
// trail's place; 0 where the pair is no character.
extern const std::uint16_t kGbkToUnicode[kGbkLeads * kGbkTrails];

}  // namespace bigsub
