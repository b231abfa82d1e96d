#include "cli/cli.h"

#include <cstring>
#include <new>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>

#include "bigsub_version.h"
#include "core/ascii.h"
#include "core/ass_scale.h"
#include "core/codec.h"
#include "core/file_conversion.h"
#include "core/forms.h"
#include "core/number_text.h"
#include "core/style_tags.h"
#include "files/file_io.h"
#include "files/system_code_page.h"

namespace bigsub {
namespace {

constexpr std::string_view kProgram = "bigsub-cli";
constexpr std::string_view kVersion = BIGSUB_VERSION;
constexpr std::string_view kUsage =
    "Usage: bigsub-cli [--size TEXT] [--form FORM] [--font NAME] [--encoding NAME]\n"
    "                  [--outline-colour RRGGBB] [--no-captions] [--line-ends follow|crlf|any]\n"
    "                  [--overwrite] [--stdout | --dry-run] [--] FILE...\n"
    "       bigsub-cli --scale PERCENT [--outline WIDTH] [--shadow DEPTH] [--box[=opaque]]\n"
    "                  [--margin PIXELS] [--encoding NAME] [--stdout | --dry-run] [--] SCRIPT...\n"
    "       bigsub-cli --undo [--encoding NAME] [--stdout | --dry-run] [--] SCRIPT...\n";
constexpr std::string_view kHelpHead =
    "Makes the captions of SRT subtitle files larger on playback: after every\n"
    "timing line it inserts a style tag (font, font size, outline colour) and\n"
    "overwrites the file, as a Yes in the BigSub window does. A file is\n"
    "converted in its own encoding: UTF-8 or UTF-16 when it starts with a byte\n"
    "order mark or is valid UTF-8, a legacy code page when its bytes say so,\n"
    "GBK otherwise.\n"
    "\n"
    "  --size TEXT       the font size, as typed into the window's size box (default 30)\n"
    "  --form FORM       the output form (default braces):\n";
constexpr std::string_view kHelpTail =
    "  --font NAME       the caption font (default \xE9\xBB\x91\xE4\xBD\x93, SimHei)\n"
    "  --encoding NAME   the file's code page, when detection gets it wrong: GBK,\n"
    "                    GB18030, Big5, Shift_JIS, EUC-KR, windows-1250...1258,\n"
    "                    ISO-8859-2/5/7/8/9/15, KOI8-R, KOI8-U, UTF-8, UTF-16LE/BE\n"
    "  --outline-colour RRGGBB  the caption outline colour (default 012CD2)\n"
    "  --no-captions     leave out the five promotional captions\n"
    "  --line-ends ENDS  follow: CR LF when the file has one, else its own LF or CR\n"
    "                    (default); crlf: only CR LF ends a line, as the window's\n"
    "                    first version; any: CR LF, LF and CR all do\n"
    "  --overwrite       with a form written beside the file, replace an existing one\n"
    "  --stdout          write the converted bytes of the one FILE to standard output\n"
    "  --dry-run         count the timing lines only; write nothing\n"
    "\n"
    "Existing .ass and .ssa scripts (SCRIPT), changed in place in their own encoding:\n"
    "  --scale PERCENT   multiply every style's font size, outline, shadow and vertical\n"
    "                    margin, and the \\fs, \\bord and \\shad overrides (\\xbord...),\n"
    "                    by PERCENT (10 to 1000); everything else stays byte for byte.\n"
    "                    Scaling a scaled script again starts from its original\n"
    "  --outline WIDTH   with --scale: every style's outline width (0 to 100)\n"
    "  --shadow DEPTH    with --scale: every style's shadow depth (0 to 100)\n"
    "  --box[=opaque]    with --scale: a half-transparent (or opaque) black box behind\n"
    "                    the text of every style\n"
    "  --margin PIXELS   with --scale: every style's vertical margin, to keep captions\n"
    "                    clear of a TV's overscan (0 to 10000, the script's pixels)\n"
    "  --undo            give back a scaled script's original bytes\n"
    "\n"
    "  --help            show this help\n"
    "  --version         show the version\n"
    "\n"
    "FILE - reads standard input and writes standard output. For each file one\n"
    "line '<count> timing lines: <FILE>' (with --form ass '<count> cues: <FILE>')\n"
    "goes to standard error. A file that cannot be read, is not a regular file,\n"
    "holds a zero byte (and is not UTF-16), is UTF-32 or invalid UTF-16, was\n"
    "changed by another program after it was read, or cannot be replaced with its\n"
    "owner, group, mode and attributes kept is left exactly as it was. Converting\n"
    "a file twice inserts the tags twice.\n"
    "\n"
    "Exit status: 0 when every file was converted, 1 when any failed (the\n"
    "others are still done), 2 for a usage error.\n";

// The help, with one line per output form from the forms table.
void print_help(std::ostream& out) {
    out << kUsage << '\n' << kHelpHead;
    for (const FormSpec& form : kForms) {
        out << "                    " << form.name << ": " << form.summary << '\n';
    }
    out << kHelpTail;
}

enum class Output { replace_file, standard_output, none };

struct Options {
    std::optional<std::string> size;
    ConversionOptions conversion;
    bool overwrite = false;
    bool to_stdout = false;
    bool dry_run = false;
    std::vector<std::string> files;
    // Existing scripts: --scale with the look, or --undo.
    std::optional<double> scale;
    AssLook look;
    bool undo = false;
};

struct UsageError {
    std::string message;
};

// For an option that takes a value, as "--name VALUE" or "--name=VALUE":
// nothing when args[i] is not that option; otherwise its value (moving i
// past it), or null when the value is missing.
std::optional<std::optional<std::string>> option_value(const std::vector<std::string>& args,
                                                       std::size_t& i, std::string_view name) {
    const std::string& arg = args[i];
    if (arg == name) {
        if (i + 1 == args.size()) return std::optional<std::string>();
        return std::optional<std::string>(args[++i]);
    }
    if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
        return std::optional<std::string>(arg.substr(name.size() + 1));
    }
    return std::nullopt;
}

// The options for existing scripts: nothing when args[i] is none of them;
// otherwise no error, or the usage error.
std::optional<std::optional<UsageError>> parse_script_option(const std::vector<std::string>& args,
                                                             std::size_t& i, Options& options) {
    using Parsed = std::optional<UsageError>;
    const std::string& arg = args[i];
    if (arg == "--undo") {
        options.undo = true;
    } else if (arg == "--box") {
        options.look.box = AssBox::half_transparent;
    } else if (arg == "--box=opaque") {
        options.look.box = AssBox::opaque;
    } else if (const auto scale = option_value(args, i, "--scale")) {
        options.scale = *scale ? scale_percent_from_text(**scale) : std::nullopt;
        if (!options.scale) return Parsed(UsageError{"--scale takes a PERCENT from 10 to 1000"});
    } else if (const auto outline = option_value(args, i, "--outline")) {
        options.look.outline = *outline ? look_width_from_text(**outline) : std::nullopt;
        if (!options.look.outline)
            return Parsed(UsageError{"--outline takes a WIDTH from 0 to 100"});
    } else if (const auto shadow = option_value(args, i, "--shadow")) {
        options.look.shadow = *shadow ? look_width_from_text(**shadow) : std::nullopt;
        if (!options.look.shadow) return Parsed(UsageError{"--shadow takes a DEPTH from 0 to 100"});
    } else if (const auto margin = option_value(args, i, "--margin")) {
        options.look.margin = *margin ? look_margin_from_text(**margin) : std::nullopt;
        if (!options.look.margin) {
            return Parsed(UsageError{"--margin takes whole PIXELS from 0 to 10000"});
        }
    } else if (arg.starts_with("--box=")) {
        return Parsed(UsageError{"--box takes no value but =opaque"});
    } else {
        return std::nullopt;
    }
    return Parsed();
}

// Gives the options, or the usage error; `exit` is set for --help/--version.
std::optional<UsageError> parse(const std::vector<std::string>& args, Options& options,
                                std::ostream& out, std::optional<int>& exit) {
    bool only_files = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (only_files || arg == "-" || !arg.starts_with("-")) {
            options.files.push_back(arg);
        } else if (arg == "--") {
            only_files = true;
        } else if (arg == "--help" || arg == "-h") {
            print_help(out);
            exit = kExitOk;
            return std::nullopt;
        } else if (arg == "--version") {
            out << kProgram << ' ' << kVersion << '\n';
            exit = kExitOk;
            return std::nullopt;
        } else if (arg == "--stdout") {
            options.to_stdout = true;
        } else if (arg == "--dry-run") {
            options.dry_run = true;
        } else if (arg == "--no-captions") {
            options.conversion.captions = false;
        } else if (arg == "--overwrite") {
            options.overwrite = true;
        } else if (const auto value = option_value(args, i, "--size")) {
            if (!*value) return UsageError{"--size needs a TEXT"};
            options.size = **value;
        } else if (const auto form = option_value(args, i, "--form")) {
            const auto named = *form ? form_named(**form) : std::nullopt;
            if (!named) return UsageError{"--form takes " + form_names(" or ")};
            options.conversion.form = *named;
        } else if (const auto ends = option_value(args, i, "--line-ends")) {
            const auto named = *ends ? line_ends_named(**ends) : std::nullopt;
            if (!named) return UsageError{"--line-ends takes follow, crlf or any"};
            options.conversion.line_ends = *named;
        } else if (const auto encoding = option_value(args, i, "--encoding")) {
            const Codec* codec = *encoding ? codec_named(**encoding) : nullptr;
            if (codec == nullptr) {
                return UsageError{"--encoding: unknown code page" +
                                  (*encoding ? " '" + **encoding + "'" : std::string()) +
                                  " (see --help)"};
            }
            options.conversion.encoding = codec->encoding;
        } else if (const auto colour = option_value(args, i, "--outline-colour")) {
            const auto rgb = *colour ? rgb_from_hex(**colour) : std::nullopt;
            if (!rgb) return UsageError{"--outline-colour takes six hexadecimal digits RRGGBB"};
            options.conversion.outline = *rgb;
        } else if (const auto font = option_value(args, i, "--font")) {
            if (!*font) return UsageError{"--font needs a NAME"};
            const std::string problem = font_name_problem(**font);
            if (!problem.empty()) return UsageError{"--font: " + problem};
            options.conversion.font = **font;
        } else if (const auto script = parse_script_option(args, i, options)) {
            if (*script) return *script;
        } else {
            return UsageError{"unknown option '" + arg + "'"};
        }
    }
    if (options.to_stdout && options.dry_run) {
        return UsageError{"--stdout and --dry-run cannot be used together"};
    }
    if (options.scale && options.undo)
        return UsageError{"--scale and --undo cannot be used together"};
    const ConversionOptions& asked = options.conversion;
    const ConversionOptions defaults;
    if (options.scale &&
        (options.size || asked.form != defaults.form || asked.font != defaults.font ||
         asked.captions != defaults.captions || options.overwrite ||
         asked.line_ends != defaults.line_ends || asked.outline.red != defaults.outline.red ||
         asked.outline.green != defaults.outline.green ||
         asked.outline.blue != defaults.outline.blue)) {
        // A script keeps its own fonts and colours: these would do nothing.
        return UsageError{
            "--scale takes none of --size, --form, --font, --outline-colour, "
            "--no-captions, --line-ends, --overwrite"};
    }
    if (!options.scale && !options.look.empty()) {
        return UsageError{"--outline, --shadow, --box and --margin go with --scale"};
    }
    if (options.files.empty()) return UsageError{"no FILE given"};
    if (options.to_stdout && options.files.size() != 1) {
        return UsageError{"--stdout takes exactly one FILE"};
    }
    std::size_t standard_inputs = 0;
    for (const std::string& file : options.files) standard_inputs += file == "-" ? 1 : 0;
    if (standard_inputs > 1) return UsageError{"standard input (-) can be read only once"};
    return std::nullopt;
}

// NAME.srt gives NAME.EXT; any other name gets EXT added.
std::string side_path(const std::string& file, std::string_view extension) {
    const std::size_t dot = file.rfind('.');
    const std::size_t slash = file.find_last_of("/\\");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        std::string own = file.substr(dot);
        for (char& c : own) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (own == ".srt") return file.substr(0, dot) + std::string(extension);
    }
    return file + std::string(extension);
}

class Runner {
public:
    Runner(const Options& options, std::istream& in, std::ostream& out, std::ostream& err)
        : options_(options), in_(in), out_(out), err_(err) {}

    // Converts one file; false after reporting why not. Running out of
    // memory fails this file only.
    bool convert(const std::string& file, Output output) {
        try {
            return convert_or_throw(file, output);
        } catch (const std::bad_alloc&) {
            return fail(file, "not enough memory; left unchanged");
        }
    }

private:
    bool convert_or_throw(const std::string& file, Output output) {
        const bool standard = file == "-";
        ReadResult read = standard ? read_stream(in_) : read_whole_file(file);
        if (!read.ok) return fail(file, read.error);
        if (const auto why = why_not_convertible(read.bytes)) {
            return fail(file, *why + "; left unchanged");
        }

        // The output goes straight to its writer, piece by piece; it is
        // never held whole next to the input. A file that cannot be
        // converted is refused before the first piece.
        FileConversion converted;
        converted.ok = true;  // until the conversion says otherwise
        const auto convert_to = [&](const PieceSink& put) {
            converted = convert_file_to(read.bytes, options_.conversion, put);
            return converted.ok;
        };
        const FormSpec& form = form_spec(options_.conversion.form);
        const bool side_file = !form.side_extension.empty();
        if (standard && output == Output::replace_file) output = Output::standard_output;
        if (output == Output::standard_output) {
            convert_to([this](std::string_view piece) {
                out_.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            });
            if (!converted.ok) return fail(file, converted.error + "; left unchanged");
            out_.flush();
            if (!out_) return fail(file, "cannot write standard output");
        } else if (output == Output::replace_file && side_file) {
            // The form goes beside the subtitle file, which stays as it is.
            const std::string target = side_path(file, form.side_extension);
            WriteResult written;
            ReadResult existing;
            if (options_.overwrite) existing = read_whole_file(target);
            // One there is replaced only on --overwrite, and through the safe
            // replace; a new one is created only if no file has that name.
            written = existing.ok ? replace_file(existing.origin, convert_to)
                                  : create_new_file(target, convert_to);
            if (!converted.ok) return fail(file, converted.error + "; nothing written");
            if (!written.ok) {
                return fail(target, written.error +
                                        (options_.overwrite ? "" : " (--overwrite replaces it)"));
            }
        } else if (output == Output::replace_file) {
            const WriteResult written = replace_file(read.origin, convert_to);
            if (!converted.ok) return fail(file, converted.error + "; left unchanged");
            if (!written.ok) {
                return fail(file, written.failure == WriteResult::Failure::not_synced
                                      ? written.error
                                      : written.error + "; left unchanged");
            }
        } else {
            convert_to([](std::string_view) {});
            if (!converted.ok) return fail(file, converted.error);
        }
        err_ << converted.count << ' ' << form.counted << ": " << file << '\n';
        return true;
    }

    bool fail(const std::string& file, const std::string& why) {
        err_ << kProgram << ": " << file << ": " << why << '\n';
        return false;
    }

    const Options& options_;
    std::istream& in_;
    std::ostream& out_;
    std::ostream& err_;
};

// ---- Existing .ass and .ssa scripts.

struct ScriptStreams {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

bool script_failed(const std::string& file, const std::string& why, std::ostream& err) {
    err << kProgram << ": " << file << ": " << why << '\n';
    return false;
}

bool is_script_name(const std::string& file) {
    if (file.size() < 4) return false;
    const std::string_view extension = std::string_view(file).substr(file.size() - 4);
    return ascii::equals_ignoring_case(extension, ".ass") ||
           ascii::equals_ignoring_case(extension, ".ssa");
}

// Reads a script (standard input for "-"); false after reporting why not.
bool read_script(const std::string& file, std::istream& in, ReadResult& read, std::ostream& err) {
    if (file != "-" && !is_script_name(file)) {
        return script_failed(file, "not an .ass or .ssa script; left unchanged", err);
    }
    read = file == "-" ? read_stream(in) : read_whole_file(file);
    return read.ok || script_failed(file, read.error, err);
}

// Puts new script bytes where they go: over the file through the safe
// replace, to standard output, or nowhere.
bool write_script(const std::string& file, const ReadResult& read, std::string_view bytes,
                  Output output, const ScriptStreams& io) {
    if (file == "-" && output == Output::replace_file) output = Output::standard_output;
    if (output == Output::standard_output) {
        io.out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        io.out.flush();
        if (!io.out) return script_failed(file, "cannot write standard output", io.err);
    } else if (output == Output::replace_file) {
        const WriteResult written = replace_file(read.origin, bytes);
        if (!written.ok) {
            return script_failed(file,
                                 written.failure == WriteResult::Failure::not_synced
                                     ? written.error
                                     : written.error + "; left unchanged",
                                 io.err);
        }
    }
    return true;
}

bool scale_script_file(const std::string& file, double percent, const AssLook& look,
                       std::optional<Encoding> encoding, Output output,
                       const ScriptStreams& io) try {
    ReadResult read;
    if (!read_script(file, io.in, read, io.err)) return false;
    const ScaledScript scaled = scale_script(read.bytes, percent, look, encoding);
    if (!scaled.ok) return script_failed(file, scaled.error + "; left unchanged", io.err);
    if (!write_script(file, read, scaled.output, output, io)) return false;
    io.err << scaled.styles << (scaled.styles == 1 ? " style, " : " styles, ") << scaled.overrides
           << (scaled.overrides == 1 ? " override" : " overrides") << " scaled to "
           << number_to_text(percent) << '%'
           << (scaled.was_scaled ? " (the earlier scale replaced)" : "") << ": " << file << '\n';
    return true;
} catch (const std::bad_alloc&) {
    return script_failed(file, "not enough memory; left unchanged", io.err);
}

// --undo for a script: gives back the bytes it had before BigSub scaled it;
// a script BigSub never scaled is left alone, which is no failure.
bool undo_scaled_script(const std::string& file, std::optional<Encoding> encoding, Output output,
                        const ScriptStreams& io) try {
    ReadResult read;
    if (!read_script(file, io.in, read, io.err)) return false;
    const UndoneScript undone = undo_script_scale(read.bytes, encoding);
    if (undone.outcome == UndoneScript::Outcome::failed) {
        return script_failed(file, undone.error + "; left unchanged", io.err);
    }
    if (undone.outcome == UndoneScript::Outcome::nothing) {
        // Standard input still goes through to standard output unchanged.
        if (file == "-" && output != Output::none &&
            !write_script(file, read, read.bytes, output, io)) {
            return false;
        }
        io.err << "nothing to undo: " << file << '\n';
        return true;
    }
    if (!write_script(file, read, undone.output, output, io)) return false;
    io.err << "undone: " << file << '\n';
    return true;
} catch (const std::bad_alloc&) {
    return script_failed(file, "not enough memory; left unchanged", io.err);
}

}  // namespace

int run_cli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err) {
    Options options;
    options.conversion.first_guess = system_code_page();
    std::optional<int> exit;
    if (const auto error = parse(args, options, out, exit)) {
        err << kProgram << ": " << error->message << '\n' << kUsage << "Try 'bigsub-cli --help'.\n";
        return kExitUsage;
    }
    if (exit) return *exit;

    if (options.size) {
        if (!style_tags_for(*options.size)) {
            err << kProgram << ": --size '" << *options.size
                << "': not a font size (a number above 1, as the size box takes it)\n";
            return kExitUsage;
        }
        options.conversion.size = *options.size;
    }

    const Output output = options.dry_run     ? Output::none
                          : options.to_stdout ? Output::standard_output
                                              : Output::replace_file;
    int status = kExitOk;
    if (options.scale || options.undo) {
        const ScriptStreams io{in, out, err};
        for (const std::string& file : options.files) {
            const bool done =
                options.scale ? scale_script_file(file, *options.scale, options.look,
                                                  options.conversion.encoding, output, io)
                              : undo_scaled_script(file, options.conversion.encoding, output, io);
            if (!done) status = kExitFailed;
        }
        return status;
    }
    Runner runner(options, in, out, err);
    for (const std::string& file : options.files) {
        if (!runner.convert(file, output)) status = kExitFailed;
    }
    return status;
}

}  // namespace bigsub
