// The output forms as a table: each form is one entry, and everything that
// lists forms (the form names, the command's routing and help, the manual
// page, the window's side file, the tests and the fuzz target) walks the
// table. Adding a form is adding an entry here and, in a file of its own,
// its writer (which builds its own tags from the common inserts) and, for a
// form written beside the file, how to tell a file BigSub wrote.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/codecs/codec.h"
#include "core/forms/braces_pass.h"
#include "core/forms/conversion_options.h"
#include "core/forms/inserts.h"

namespace bigsub {

// What a writer is given: the text without its byte order mark, in `codec`
// (UTF-8 for a form that writes UTF-8), what every form inserts (in its own
// codec: UTF-8 for the font form of a plain ASCII file), and the options.
struct FormInput {
    std::string_view text;
    const Codec& codec;
    const Inserts& inserts;
    const ConversionOptions& options;
};

// Writes the form piece by piece; gives what the form counts.
using FormWriter = std::size_t (*)(const FormInput& input, const PieceSink& put);

enum class FormOutput {
    file_encoding,  // the file's own code page and byte order mark
    utf8_with_bom,  // UTF-8 with its byte order mark, whatever the file's
};

// For a form written beside the subtitle file: whether a file there is one
// BigSub wrote (its marker), so that it may be replaced or removed.
using SideFileCheck = bool (*)(std::string_view bytes);
// And the options its own content names (font, size, outline colour), to
// tell whether it is still exactly what converting the subtitle file gives.
using SideFileOptions = std::optional<ConversionOptions> (*)(std::string_view bytes);

struct FormEntry {
    Form form;
    std::string_view name;  // as --form takes it
    FormWriter write;
    FormOutput output;
    std::string_view counted;  // what its count counts, for reports: "timing lines"
    std::string_view summary;  // one line for --help and the manual page
    // Written beside the subtitle file with this extension (which then
    // stays as it is), or empty: the subtitle file itself is replaced.
    std::string_view side_extension = {};
    SideFileCheck is_ours = nullptr;
    SideFileOptions written_with = nullptr;
    // Takes the legibility options (outline, shadow, box, margin).
    bool takes_look = false;
};

std::size_t write_braces_form(const FormInput& input, const PieceSink& put);
std::size_t write_font_form(const FormInput& input, const PieceSink& put);
std::size_t write_ass_form(const FormInput& input, const PieceSink& put);
// True for a script the ass form wrote (its first lines as BigSub wrote them).
bool is_bigsub_script(std::string_view bytes) noexcept;
// The options a script's Default style names.
std::optional<ConversionOptions> options_of_script(std::string_view script);

inline constexpr std::array<FormEntry, 3> kForms = {{
    {.form = Form::braces,
     .name = "braces",
     .write = write_braces_form,
     .output = FormOutput::file_encoding,
     .counted = "timing lines",
     .summary = "style tags after each timing line (VSFilter-family players)"},
    {.form = Form::font,
     .name = "font",
     .write = write_font_form,
     .output = FormOutput::file_encoding,
     .counted = "timing lines",
     .summary = "each caption in <font face size> (FFmpeg, mpv, VLC)"},
    {.form = Form::ass,
     .name = "ass",
     .write = write_ass_form,
     .output = FormOutput::utf8_with_bom,
     .counted = "cues",
     .summary = "NAME.ass beside NAME.srt, which stays (libass players, VLC, VSFilter)",
     .side_extension = ".ass",
     .is_ours = is_bigsub_script,
     .written_with = options_of_script,
     .takes_look = true},
}};

const FormEntry& form_entry(Form form) noexcept;
std::optional<Form> form_named(std::string_view name) noexcept;
// "braces, font or ass", for messages.
std::string form_names(std::string_view last_separator);

// The file a form written beside the subtitle file at `path` writes:
// NAME.srt (any case) gives NAME.EXT, any other name gets EXT added.
std::string side_path(std::string_view path, const FormEntry& form);

}  // namespace bigsub
