// Converting a whole subtitle file as it was read: its encoding is detected,
// the text is converted in that encoding into one of the output forms, and
// the result is in the file's own encoding (the ass form: UTF-8 with BOM).
// For a GBK file with CR LF line ends, the braces form with the default
// options gives exactly the bytes of convert_subtitles.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/byte_text.h"
#include "core/encoding.h"
#include "core/line_reader.h"

namespace bigsub {

enum class Form {
    braces,  // the style tag on a line after each timing line (VSFilter family)
    font,    // each cue's text in <font face size> (FFmpeg, mpv, VLC)
    ass,     // a whole ASS script with a bigger default style
};

struct RgbColour {
    std::uint8_t red = 0x01;
    std::uint8_t green = 0x2C;
    std::uint8_t blue = 0xD2;
};

struct ConversionOptions {
    Form form = Form::braces;
    LineEnds line_ends = LineEnds::crlf;
    // The font size as the size box accepted it (a number above 1); the
    // braces form writes it as it stands, the others the number read from it.
    ByteText size = "30";
    // UTF-8; empty for the default (GBK: 黑体).
    std::string font;
    RgbColour outline;
    bool captions = true;
};

// The comment line the ass form puts first in [Script Info], so that a
// script BigSub wrote can be told from one it did not; renderers skip it.
inline constexpr std::string_view kAssMarker = "; Enlarged by BigSub";
// True for a script the ass form wrote (its first lines as BigSub wrote them).
bool is_bigsub_script(std::string_view bytes) noexcept;

std::optional<Form> form_named(std::string_view name) noexcept;
std::optional<LineEnds> line_ends_named(std::string_view name) noexcept;
// Six hexadecimal digits RRGGBB, either case.
std::optional<RgbColour> rgb_from_hex(std::string_view text) noexcept;
// Empty when the name can go into every form; otherwise why not.
std::string font_name_problem(std::string_view utf8_name);

struct FileConversion {
    bool ok = false;
    std::string error;  // why not, when not ok; nothing was put then
    Encoding encoding = Encoding::ansi;
    std::int32_t count = 0;  // timing lines (braces, font) or cues (ass)
};

// Hands the output over piece by piece, in order, without building it whole.
FileConversion convert_file_to(std::string_view bytes, const ConversionOptions& options,
                               const std::function<void(std::string_view)>& put);

struct ConvertedFile : FileConversion {
    ByteBuffer output;
};
ConvertedFile convert_file(std::string_view bytes, const ConversionOptions& options);

}  // namespace bigsub
