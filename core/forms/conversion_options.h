// What a conversion is asked for: the output form, the line-end rule, the
// code page, and the look of the captions.
#pragma once

#include <optional>
#include <string>

#include "core/ass/ass_look.h"
#include "core/codecs/codec.h"
#include "core/style/style_tags.h"
#include "core/text/byte_text.h"
#include "core/text/line_reader.h"

namespace bigsub {

// The output forms; core/forms/forms.h has what each one is and does.
enum class Form {
    braces,  // the style tag on a line after each timing line (VSFilter family)
    font,    // each cue's text in <font face size> (FFmpeg, mpv, VLC)
    ass,     // a whole ASS script with a bigger default style
};

struct ConversionOptions {
    Form form = Form::braces;
    LineEnds line_ends = LineEnds::follow;
    // The code page the file is in; detected when not given, with this one
    // kept unless another is clearly more likely (the system's, on Windows).
    std::optional<Encoding> encoding;
    Encoding first_guess = Encoding::gbk;
    // The font size as the size box accepted it (a number above 1); the
    // braces form writes it as it stands, the others the number read from it.
    ByteText size = "30";
    // UTF-8; empty for the default (黑体).
    std::string font;
    RgbColour outline;
    bool captions = true;
    // The braces form breaks lines too wide for the picture only when asked
    // (the font and ass forms always do): the window's bytes stay its own.
    bool break_lines = false;
    // The ass form's outline, shadow, box and margin; unset keeps its own.
    AssLook look;
};

}  // namespace bigsub
