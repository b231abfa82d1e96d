// Converting a whole subtitle file as it was read: its code page is decided
// once (detected, or named), the text is converted in it into one of the
// output forms (core/forms/forms.h), and the result is in the file's own
// encoding (a form that writes another encoding says so in its table entry).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/codecs/codec.h"
#include "core/codecs/encoding.h"
#include "core/forms/braces_pass.h"
#include "core/forms/conversion_options.h"
#include "core/forms/forms.h"

namespace bigsub {

std::optional<LineEnds> line_ends_named(std::string_view name) noexcept;
// Six hexadecimal digits RRGGBB, either case.
std::optional<RgbColour> rgb_from_hex(std::string_view text) noexcept;
// Empty when the name can go into every form; otherwise why not.
std::string font_name_problem(std::string_view utf8_name);

// The encoding a conversion with these options takes the file to be in.
Encoding encoding_for(std::string_view bytes, const ConversionOptions& options) noexcept;

// A subtitle file's bytes as a conversion takes them, decided once and
// passed on: the code page, whether the bytes are refused, and the text
// (UTF-16 decoded to UTF-8). Refers to the bytes it was made from.
struct SubtitleText {
    enum class Refusal {
        none,
        utf32,          // UTF-32, with or without its byte order mark
        zero_byte,      // a zero byte outside UTF-16: writing it back would cut the text there
        invalid_utf16,  // a lone surrogate, an odd length, U+0000
    };
    Refusal refusal = Refusal::none;
    std::string error;  // why, when refused
    Encoding encoding = Encoding::gbk;
    bool named = false;      // the code page was named rather than detected
    std::string_view bom;    // the byte order mark as the file has it, or empty
    std::string_view bytes;  // the text as it stands in the file, without the mark
    // The text in the codec it is converted in (UTF-8 for UTF-16), when it
    // is not `bytes`: decoded UTF-16, or a text with earlier inserts taken out.
    std::optional<std::string> held;

    bool ok() const noexcept { return refusal == Refusal::none; }
    std::string_view text() const noexcept { return held ? std::string_view(*held) : bytes; }
    // The codec text() is in.
    const Codec& text_codec() const noexcept;
};

// Decides the code page a conversion with these options takes the bytes to
// be in, refuses what cannot be converted and written back, and decodes UTF-16.
SubtitleText subtitle_text(std::string_view bytes, const ConversionOptions& options);

// What a conversion reports, its output aside.
struct ConversionReport {
    bool ok = false;
    std::string error;  // why not, when not ok; nothing was put then
    Encoding encoding = Encoding::gbk;
    std::int32_t count = 0;  // what the form counts (form_entry(form).counted)
};

// Hands the output over piece by piece, in order, without building it whole.
ConversionReport convert_text_to(const SubtitleText& text, const ConversionOptions& options,
                                 const PieceSink& put);
// The same for the bytes of a file, whose code page is decided here.
ConversionReport convert_file_to(std::string_view bytes, const ConversionOptions& options,
                                 const PieceSink& put);

// The report and the output built whole.
struct ConvertedOutput : ConversionReport {
    ByteBuffer output;  // empty when not ok
};
ConvertedOutput convert_text(const SubtitleText& text, const ConversionOptions& options);
ConvertedOutput convert_file(std::string_view bytes, const ConversionOptions& options);

}  // namespace bigsub
