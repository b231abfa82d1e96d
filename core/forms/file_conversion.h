// Converting a whole subtitle file as it was read: its code page is detected
// (or named), the text is converted in it into one of the output forms
// (core/forms.h), and the result is in the file's own encoding (a form that
// writes another encoding says so in its table entry). For a GBK file with
// CR LF line ends, the braces form with the default options gives exactly
// the bytes of convert_subtitles.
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

struct FileConversion {
    bool ok = false;
    std::string error;  // why not, when not ok; nothing was put then
    Encoding encoding = Encoding::gbk;
    std::int32_t count = 0;  // what the form counts (form_entry(form).counted)
};

// Hands the output over piece by piece, in order, without building it whole.
FileConversion convert_file_to(std::string_view bytes, const ConversionOptions& options,
                               const PieceSink& put);

struct ConvertedFile : FileConversion {
    ByteBuffer output;
};
ConvertedFile convert_file(std::string_view bytes, const ConversionOptions& options);

}  // namespace bigsub
