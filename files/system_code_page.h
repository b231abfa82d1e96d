// The code page the system takes a text to be in when nothing says
// otherwise: detection's first guess, as Windows programs keep to it.
#pragma once

#include "core/codecs/codec.h"

namespace bigsub {

// On Windows the ANSI code page (936 is GBK, 950 Big5, 932 Shift_JIS, 949
// EUC-KR, 1250 to 1258 the windows- code pages); GBK where the system has no
// such setting or its code page is none of those, as the window's texts are.
Encoding system_code_page() noexcept;

}  // namespace bigsub
