#include "cli/cli.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <optional>
#include <ostream>
#include <span>
#include <sstream>
#include <string_view>
#include <utility>

#include "bigsub_version.h"
#include "core/ass/ass_scale.h"
#include "core/codecs/codec.h"
#include "core/forms/file_conversion.h"
#include "core/forms/forms.h"
#include "core/forms/unconvert.h"
#include "core/style/number_text.h"
#include "core/style/style_tags.h"
#include "core/text/ascii.h"
#include "files/file_io.h"
#include "files/folder_walk.h"
#include "files/remove_file.h"
#include "files/system_code_page.h"

namespace bigsub {
namespace {

constexpr std::string_view kProgram = "bigsub-cli";
constexpr std::string_view kVersion = BIGSUB_VERSION;
constexpr std::string_view kUsage =
    "Usage: bigsub-cli [--size TEXT] [--form FORM] [--font NAME] [--encoding NAME]\n"
    "                  [--outline-colour RRGGBB] [--no-captions] [--line-ends follow|crlf|any]\n"
    "                  [--overwrite] [--undo] [--stdout | --dry-run] [--] FILE...\n"
    "       bigsub-cli --scale PERCENT [--outline WIDTH] [--shadow DEPTH] [--box[=opaque]]\n"
    "                  [--margin PIXELS] [--encoding NAME] [--stdout | --dry-run] [--] SCRIPT...\n"
    "       bigsub-cli --undo [--encoding NAME] [--stdout | --dry-run] [--] SCRIPT...\n"
    "       bigsub-cli [OPTION]... --recursive FOLDER...\n";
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
    "                    (default); crlf: only CR LF ends a line; any: CR LF, LF\n"
    "                    and CR all do\n"
    "  --overwrite       with a form written beside the file, replace an existing one\n"
    "  --stdout          write the converted bytes of the one FILE to standard output\n"
    "  --dry-run         count the timing lines only; write nothing\n"
    "  --undo            give each FILE back as it was before BigSub converted it; with\n"
    "                    --form ass, remove NAME.ass if BigSub wrote it and it is unchanged;\n"
    "                    a SCRIPT back as it was before BigSub scaled it\n"
    "  -r, --recursive   take FOLDERs: every *.srt below them (any case; with --scale\n"
    "                    every *.ass and *.ssa, with --undo all three), in the order of\n"
    "                    their names; links to folders are not followed; a line\n"
    "                    'N converted, M failed[, K unchanged]' ends the run\n"
    "\n"
    "Existing .ass and .ssa scripts (SCRIPT), changed in place in their own encoding:\n"
    "  --scale PERCENT   multiply every style's font size, outline, shadow and vertical\n"
    "                    margin, and the \\fs, \\bord and \\shad overrides (\\xbord...),\n"
    "                    by PERCENT (10 to 1000); everything else stays byte for byte.\n"
    "                    Scaling a scaled script again starts from its original\n"
    "Legibility, with --scale or --form ass (every style; default: as it is):\n"
    "  --outline WIDTH   the outline width (0 to 100)\n"
    "  --shadow DEPTH    the shadow depth (0 to 100)\n"
    "  --box[=opaque]    a half-transparent (or opaque) black box behind the text\n"
    "  --margin PIXELS   the vertical margin, to keep captions clear of a TV's overscan\n"
    "                    (0 to 10000, the script's pixels)\n"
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
    "a converted file first takes out what BigSub put in before, so that it ends\n"
    "as if converted once; a file that would not change is left untouched.\n"
    "\n"
    "Exit status: 0 when every file was converted, 1 when any failed (the\n"
    "others are still done), 2 for a usage error.\n";

// The help, with one line per output form from the forms table.
void print_help(std::ostream& out) {
    out << kUsage << '\n' << kHelpHead;
    for (const FormEntry& form : kForms) {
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
    bool undo = false;  // subtitle files, their NAME.ass, and scaled scripts
    bool recursive = false;
    std::vector<std::string> files;
    // Existing scripts: --scale; the look goes with it and with --form ass.
    std::optional<double> scale;
    AssLook look;
};

struct UsageError {
    std::string message;
};

// A file name as it goes into a message: control characters, escape
// sequences' ESC among them, shown as \xHH instead of acting on the terminal
// (or starting a line of their own).
std::string shown(std::string_view file) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::string name = name_for_messages(file);
    std::string text;
    text.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            text += "\\x";
            text += kHex[byte >> 4];
            text += kHex[byte & 0xF];
        } else {
            text += c;
        }
    }
    return text;
}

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
    if (arg == "--box") {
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
        } else if (arg == "--undo") {
            options.undo = true;
        } else if (arg == "--recursive" || arg == "-r") {
            options.recursive = true;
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
            return UsageError{"unknown option '" + shown(arg) + "'"};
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
    if (!options.scale && !options.look.empty() && options.conversion.form != Form::ass) {
        return UsageError{"--outline, --shadow, --box and --margin go with --scale or --form ass"};
    }
    options.conversion.look = options.look;
    if (options.overwrite && form_entry(options.conversion.form).side_extension.empty()) {
        return UsageError{
            "--overwrite goes with --form ass only (the other forms always replace "
            "the FILE itself)"};
    }
    if (options.files.empty()) return UsageError{"no FILE given"};
    if (options.to_stdout && options.files.size() != 1) {
        return UsageError{"--stdout takes exactly one FILE"};
    }
    if (options.recursive) {
        if (options.to_stdout) return UsageError{"--stdout takes a FILE, not --recursive"};
        for (const std::string& folder : options.files) {
            if (folder == "-") return UsageError{"--recursive takes folders, not -"};
        }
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

// The last name of a path; a backslash is a separator on Windows only.
std::string last_name(const std::string& path) {
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.rfind('/');
#endif
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The options a script's Default style names, for telling whether the
// script is still what converting its subtitle file gives.
std::optional<ConversionOptions> options_of_script(std::string_view script) {
    constexpr std::string_view kStyle = "\r\nStyle: Default,";
    const std::size_t at = script.find(kStyle);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = script.substr(at + kStyle.size());
    rest = rest.substr(0, rest.find('\r'));
    std::vector<std::string_view> fields;
    for (std::size_t comma; (comma = rest.find(',')) != std::string_view::npos;) {
        fields.push_back(rest.substr(0, comma));
        rest.remove_prefix(comma + 1);
    }
    fields.push_back(rest);
    if (fields.size() < 5 || !fields[4].starts_with("&H00") || fields[4].size() != 10) {
        return std::nullopt;
    }
    const auto bgr = rgb_from_hex(fields[4].substr(4));
    if (!bgr || !style_tags_for(fields[1])) return std::nullopt;
    ConversionOptions options;
    options.form = Form::ass;
    options.font = std::string(fields[0]);
    options.size = std::string(fields[1]);
    options.outline = {bgr->blue, bgr->green, bgr->red};
    return options;
}

// Whether a read failed because there is no such file (the systems word it
// differently).
bool is_missing(std::string error) {
    for (char& c : error) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return error.find("no such file") != std::string::npos ||
           error.find("cannot find") != std::string::npos;
}

enum class Done { changed, unchanged, failed };

// One line on a terminal, rewritten in place, once a run has taken a while.
class Progress {
public:
    Progress(std::ostream& err, bool terminal) : err_(err), terminal_(terminal) {}

    void show(std::size_t done, std::size_t total, std::string_view name) {
        if (!terminal_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - start_ < std::chrono::seconds(1) ||
            now - last_ < std::chrono::milliseconds(100)) {
            return;
        }
        last_ = now;
        std::string text = shown(name);
        constexpr std::size_t kWidth = 60;
        if (text.size() > kWidth) text = "..." + text.substr(text.size() - kWidth);
        err_ << "\r[" << done << '/' << total << "] " << text << "\x1b[K";
        err_.flush();
        visible_ = true;
    }

    void clear() {
        if (!visible_) return;
        err_ << "\r\x1b[K";
        visible_ = false;
    }

private:
    std::ostream& err_;
    bool terminal_;
    bool visible_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_{};
};

class Runner {
public:
    Runner(const Options& options, std::istream& in, std::ostream& out, std::ostream& err,
           Progress& progress)
        : options_(options), in_(in), out_(out), err_(err), progress_(progress) {}

    // Converts (or undoes) one file, reporting it. Running out of memory
    // fails this file only.
    Done convert(const std::string& file, Output output) {
        try {
            return options_.undo ? undo_or_throw(file, output) : convert_or_throw(file, output);
        } catch (const std::bad_alloc&) {
            return fail(file, "not enough memory; left unchanged");
        }
    }

    bool dry_run_shows_encoding = false;

private:
    Done convert_or_throw(const std::string& file, Output output) {
        const bool standard = file == "-";
        ReadResult read = standard ? read_stream(in_) : read_whole_file(file);
        if (!read.ok) return fail(file, read.error);
        if (const auto why = why_not_convertible(read.bytes)) {
            return fail(file, *why + "; left unchanged");
        }
        // What BigSub put in on an earlier run is taken out first, so that
        // converting again replaces it instead of stacking on it.
        const Unconverted earlier = unconvert_file(read.bytes, options_.conversion);
        const std::string_view source = earlier.found ? earlier.original : read.bytes;

        // The output goes straight to its writer, piece by piece; it is
        // never held whole next to the input. A file that cannot be
        // converted is refused before the first piece.
        FileConversion converted;
        converted.ok = true;  // until the conversion says otherwise
        const auto convert_to = [&](const PieceSink& put) {
            converted = convert_file_to(source, options_.conversion, put);
            return converted.ok;
        };
        const FormEntry& form = form_entry(options_.conversion.form);
        const bool side_file = !form.side_extension.empty();
        bool unchanged = false;
        if (standard && output == Output::replace_file) output = Output::standard_output;
        if (output == Output::standard_output) {
            convert_to([this](std::string_view piece) {
                out_.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            });
            if (!converted.ok) return fail(file, converted.error + "; left unchanged");
            out_.flush();
            if (!out_) return fail(file, "cannot write standard output");
        } else if (output == Output::replace_file && side_file) {
            // The form goes beside the subtitle file, which stays as it is,
            // in the folder opened when that was read. A re-run whose file
            // there is already what it would write leaves it alone.
            const std::string target = side_path(file, form.side_extension);
            if (const ReadResult existing = read_whole_file(target); existing.ok) {
                const ConvertedFile again = convert_file(source, options_.conversion);
                unchanged = again.ok && again.output == existing.bytes;
                if (unchanged) converted = again;
            }
            if (!unchanged) {
                const WriteResult written =
                    write_beside(read.origin, last_name(target), options_.overwrite, convert_to);
                if (!converted.ok) return fail(file, converted.error + "; nothing written");
                if (!written.ok) {
                    const bool hint =
                        written.failure == WriteResult::Failure::exists && !options_.overwrite;
                    return fail(target, written.error + (hint ? " (--overwrite replaces it)" : ""));
                }
            }
        } else if (output == Output::replace_file) {
            // The new content is compared with the file's as it goes out: a
            // re-run that would write the same bytes gives up the replace,
            // leaving the file untouched.
            bool same = true;
            std::size_t offset = 0;
            const std::string_view bytes = read.bytes;
            const auto content = [&](const PieceSink& put) {
                const bool ok = convert_to([&](std::string_view piece) {
                    if (same) {
                        same = piece.size() <= bytes.size() - offset &&
                               std::memcmp(bytes.data() + offset, piece.data(), piece.size()) == 0;
                        offset += piece.size();
                    }
                    put(piece);
                });
                unchanged = ok && same && offset == bytes.size();
                return ok && !unchanged;
            };
            const WriteResult written = replace_file(read.origin, content);
            if (!converted.ok) return fail(file, converted.error + "; left unchanged");
            if (!unchanged && !written.ok) {
                return fail(file, written.failure == WriteResult::Failure::not_synced
                                      ? written.error
                                      : written.error + "; left unchanged");
            }
        } else {
            convert_to([](std::string_view) {});
            if (!converted.ok) return fail(file, converted.error);
        }
        progress_.clear();
        err_ << converted.count << ' ' << form.counted;
        if (output == Output::none && dry_run_shows_encoding) {
            err_ << " (" << encoding_name(converted.encoding) << ')';
        }
        if (unchanged) err_ << ", unchanged";
        err_ << ": " << shown(file) << '\n';
        return unchanged ? Done::unchanged : Done::changed;
    }

    Done undo_or_throw(const std::string& file, Output output) {
        if (!form_entry(options_.conversion.form).side_extension.empty() && file != "-") {
            return undo_script(file, output);
        }
        const bool standard = file == "-";
        ReadResult read = standard ? read_stream(in_) : read_whole_file(file);
        if (!read.ok) return fail(file, read.error);
        if (const auto why = why_not_convertible(read.bytes)) {
            return fail(file, *why + "; left unchanged");
        }
        const Unconverted back = unconvert_file(read.bytes, options_.conversion);
        if (standard && output == Output::replace_file) output = Output::standard_output;
        if (output == Output::standard_output) {
            const std::string_view bytes = back.found ? back.original : read.bytes;
            out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            out_.flush();
            if (!out_) return fail(file, "cannot write standard output");
        }
        if (!back.found) return report("nothing to undo", file, Done::unchanged);
        if (output == Output::replace_file) {
            const WriteResult written = replace_file(read.origin, back.original);
            if (!written.ok) {
                return fail(file, written.failure == WriteResult::Failure::not_synced
                                      ? written.error
                                      : written.error + "; left unchanged");
            }
        }
        return report(output == Output::none ? "can be undone" : "undone", file, Done::changed);
    }

    // NAME.ass goes only when it is BigSub's (its marker) and still exactly
    // what converting NAME.srt gives with the font, size and outline colour
    // its style names: a script anyone changed is left alone.
    Done undo_script(const std::string& file, Output output) {
        const std::string target =
            side_path(file, form_entry(options_.conversion.form).side_extension);
        ReadResult script = read_whole_file(target);
        if (!script.ok) {
            if (is_missing(script.error)) return report("nothing to undo", target, Done::unchanged);
            return fail(target, script.error);
        }
        if (!is_bigsub_script(script.bytes)) {
            return report("nothing to undo (not written by BigSub)", target, Done::unchanged);
        }
        ReadResult srt = read_whole_file(file);
        if (!srt.ok)
            return fail(target, "cannot check it against " + shown(file) + ": " + srt.error);
        const Unconverted earlier = unconvert_file(srt.bytes, options_.conversion);
        const std::string_view source = earlier.found ? earlier.original : srt.bytes;
        bool ours = false;
        if (auto options = options_of_script(script.bytes)) {
            for (const bool captions : {true, false}) {
                options->captions = captions;
                const ConvertedFile expected = convert_file(source, *options);
                ours = ours || (expected.ok && expected.output == script.bytes);
            }
        }
        if (!ours) {
            return fail(target,
                        "changed since BigSub wrote it (or " + shown(file) + " was); left alone");
        }
        if (output == Output::none) return report("can be removed", target, Done::changed);
        const WriteResult removed = remove_read_file(script.origin);
        if (!removed.ok) return fail(target, removed.error);
        return report("removed", target, Done::changed);
    }

    Done report(std::string_view what, const std::string& file, Done done) {
        progress_.clear();
        err_ << what << ": " << shown(file) << '\n';
        return done;
    }

    Done fail(const std::string& file, const std::string& why) {
        progress_.clear();
        err_ << kProgram << ": " << shown(file) << ": " << why << '\n';
        return Done::failed;
    }

    const Options& options_;
    std::istream& in_;
    std::ostream& out_;
    std::ostream& err_;
    Progress& progress_;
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
            std::ostream& err, bool err_is_terminal) {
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
            err << kProgram << ": --size '" << shown(*options.size)
                << "': not a font size (a number above 1, as the size box takes it)\n";
            return kExitUsage;
        }
        options.conversion.size = *options.size;
    }

    const Output output = options.dry_run     ? Output::none
                          : options.to_stdout ? Output::standard_output
                                              : Output::replace_file;
    // Undoing standard input: whether it is a script or a subtitle file is
    // told by its content, read once.
    std::istringstream piped;
    bool piped_script = false;
    const bool undo_piped = options.undo && std::find(options.files.begin(), options.files.end(),
                                                      std::string("-")) != options.files.end();
    if (undo_piped) {
        std::ostringstream whole;
        whole << in.rdbuf();
        const std::string bytes = std::move(whole).str();
        piped_script = bytes.substr(0, 4096).find("[Script Info]") != std::string::npos;
        piped.str(bytes);
    }
    std::istream& source = undo_piped ? piped : in;
    Progress progress(err, err_is_terminal && options.recursive);
    Runner runner(options, source, out, err, progress);
    std::size_t changed = 0, unchanged = 0, failed = 0;
    const auto count = [&](Done done) {
        (done == Done::changed ? changed : done == Done::unchanged ? unchanged : failed) += 1;
    };
    // A script is scaled or undone as a script; anything else is a subtitle
    // file (and --scale refuses it as no script).
    const ScriptStreams io{source, out, err};
    const auto handle = [&](const std::string& file) {
        const bool script = is_script_name(file) || (file == "-" && piped_script);
        if (options.scale || (options.undo && script)) {
            progress.clear();
            const bool done =
                options.scale ? scale_script_file(file, *options.scale, options.look,
                                                  options.conversion.encoding, output, io)
                              : undo_scaled_script(file, options.conversion.encoding, output, io);
            return done ? Done::changed : Done::failed;
        }
        return runner.convert(file, output);
    };
    if (!options.recursive) {
        for (const std::string& file : options.files) count(handle(file));
        return failed == 0 ? kExitOk : kExitFailed;
    }

    runner.dry_run_shows_encoding = true;
    static constexpr std::string_view kSubtitles[] = {".srt"};
    static constexpr std::string_view kScripts[] = {".ass", ".ssa"};
    static constexpr std::string_view kBoth[] = {".srt", ".ass", ".ssa"};
    const std::span<const std::string_view> extensions =
        options.scale  ? std::span<const std::string_view>(kScripts)
        : options.undo ? std::span<const std::string_view>(kBoth)
                       : std::span<const std::string_view>(kSubtitles);
    std::vector<FoundFile> found;
    for (const std::string& folder : options.files) {
        std::vector<FoundFile> below = find_files_below(folder, extensions);
        found.insert(found.end(), std::make_move_iterator(below.begin()),
                     std::make_move_iterator(below.end()));
    }
    std::size_t done = 0;
    for (const FoundFile& entry : found) {
        ++done;
        if (!entry.error.empty()) {
            progress.clear();
            err << kProgram << ": " << shown(entry.path) << ": " << entry.error << '\n';
            ++failed;
            continue;
        }
        progress.show(done, found.size(), entry.path);
        count(handle(entry.path));
    }
    progress.clear();
    const std::string_view verb = options.dry_run ? " checked, "
                                  : options.undo  ? " undone, "
                                                  : " converted, ";
    err << changed << verb << failed << " failed";
    if (unchanged > 0) err << ", " << unchanged << " unchanged";
    err << '\n';
    return failed == 0 ? kExitOk : kExitFailed;
}

}  // namespace bigsub
