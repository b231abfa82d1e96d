// The output forms as a table: each form is one entry, and everything that
// lists forms (the form names, the command's routing and help, the manual
// page, the tests and the fuzz target) walks the table. Adding a form is
// adding an entry here and a writer in a file of its own.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "core/codecs/codec.h"
#include "core/forms/braces_pass.h"
#include "core/forms/conversion_options.h"
#include "core/forms/inserts.h"

namespace bigsub {

// What a writer is given: the text without its byte order mark, in `codec`
// (UTF-8 for a form that writes UTF-8), and the inserts in that codec.
struct FormInput {
    std::string_view text;
    LineEnds ends;
    const Codec& codec;
    const Inserts& inserts;
    const AssLook& look;
};

// Writes the form piece by piece; gives what the form counts.
using FormWriter = std::size_t (*)(const FormInput& input, const PieceSink& put);

enum class FormOutput {
    file_encoding,  // the file's own code page and byte order mark
    utf8_with_bom,  // UTF-8 with its byte order mark, whatever the file's
};

struct FormEntry {
    Form form;
    std::string_view name;  // as --form takes it
    FormWriter write;
    FormOutput output;
    // Written beside the subtitle file with this extension (which then
    // stays as it is), or empty: the subtitle file itself is replaced.
    std::string_view side_extension;
    std::string_view counted;  // what its count counts, for reports: "timing lines"
    std::string_view summary;  // one line for --help and the manual page
};

std::size_t write_braces_form(const FormInput& input, const PieceSink& put);
std::size_t write_font_form(const FormInput& input, const PieceSink& put);
std::size_t write_ass_form(const FormInput& input, const PieceSink& put);

inline constexpr std::array<FormEntry, 3> kForms = {{
    {Form::braces, "braces", write_braces_form, FormOutput::file_encoding, "", "timing lines",
     "style tags after each timing line (VSFilter-family players)"},
    {Form::font, "font", write_font_form, FormOutput::file_encoding, "", "timing lines",
     "each caption in <font face size> (FFmpeg, mpv, VLC)"},
    {Form::ass, "ass", write_ass_form, FormOutput::utf8_with_bom, ".ass", "cues",
     "NAME.ass beside NAME.srt, which stays (libass players, VLC, VSFilter)"},
}};

const FormEntry& form_entry(Form form) noexcept;
std::optional<Form> form_named(std::string_view name) noexcept;
// "braces, font or ass", for messages.
std::string form_names(std::string_view last_separator);

// The comment line the ass form puts first in [Script Info], so that a
// script BigSub wrote can be told from one it did not; renderers skip it.
inline constexpr std::string_view kAssMarker = "; Enlarged by BigSub";
// True for a script the ass form wrote (its first lines as BigSub wrote them).
bool is_bigsub_script(std::string_view bytes) noexcept;

}  // namespace bigsub
