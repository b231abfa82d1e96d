// Taking out what the conversion put into a subtitle file, so that a file
// can be converted again without its tags piling up, and given back as it
// was. Only the exact shapes the conversion writes, at the exact places it
// writes them, are taken out: a style tag line, the extra CR, a promotional
// caption line right after a timing line, and the <font face size> wrapper
// around a cue's text. A look-alike anywhere else stays.
#pragma once

#include <string_view>

#include "core/codecs/encoding.h"
#include "core/forms/conversion_options.h"
#include "core/text/byte_text.h"

namespace bigsub {

struct Unconverted {
    bool found = false;  // something the conversion inserts was taken out
    Encoding encoding = Encoding::gbk;
    ByteBuffer original;  // the bytes without it, in the same encoding; empty when not found
};

// Every layer is taken out: a file converted twice gives the file before the
// first conversion. A last line without a line end keeps it so, except where
// the braces form split at CR LF gave it one (the window's rule). The file's code page is the one a
// conversion with `options` takes it to be in (detected, or named).
Unconverted unconvert_file(std::string_view bytes, const ConversionOptions& options = {});

}  // namespace bigsub
