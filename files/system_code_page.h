// The code page the system takes a text to be in when nothing says
// otherwise: detection's first guess, as Windows programs keep to it.
#pragma once

#include "core/codecs/codec.h"

namespace bigsub {

// On Windows the codec whose row carries the ANSI code page's number (936
// GBK, 950 Big5, 932 Shift_JIS, ...); GBK where the system has no such
// setting or no row has its number, as the window's texts are.
Encoding system_code_page() noexcept;

}  // namespace bigsub
