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
#include "core/forms/file_conversion.h"
#include "core/text/byte_text.h"

namespace bigsub {

struct Unconverted {
    bool found = false;  // something the conversion inserts was taken out
    // The text without it, as a conversion takes it: in the same codec, its
    // code page the original's (a detected one is detected again, since the
    // inserts may have swayed it). Only when found: the text as it was read
    // is not copied.
    SubtitleText text;
    // The file's bytes without it, in the file's own encoding, byte order
    // mark and all: what --undo writes back. Only when found.
    ByteBuffer original() const;
};

// Every layer is taken out: a file converted twice gives the file before the
// first conversion. A last line without a line end keeps it so, except where
// the braces form's split at CR LF gave it one (the window's rule). A
// detected code page is the one the original is detected in, whatever the
// inserts make the converted file look like; `options` give the first guess.
Unconverted unconvert_text(const SubtitleText& file, const ConversionOptions& options);
// The same for a file's bytes, whose code page is decided as a conversion
// with `options` decides it.
Unconverted unconvert_file(std::string_view bytes, const ConversionOptions& options = {});

}  // namespace bigsub
