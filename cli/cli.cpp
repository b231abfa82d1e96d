#include "cli/cli.h"

#include <cstring>
#include <new>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>

#include "bigsub_version.h"
#include "core/conversion.h"
#include "core/style_tags.h"
#include "files/file_io.h"

namespace bigsub {
namespace {

constexpr std::string_view kProgram = "bigsub-cli";
constexpr std::string_view kVersion = BIGSUB_VERSION;
constexpr std::string_view kUsage =
    "Usage: bigsub-cli [--size TEXT] [--form braces|font|ass] [--font NAME]\n"
    "                  [--outline-colour RRGGBB] [--no-captions] [--line-ends crlf|any]\n"
    "                  [--overwrite] [--stdout | --dry-run] [--] FILE...\n";
constexpr std::string_view kHelp =
    "Makes the captions of SRT subtitle files larger on playback: after every\n"
    "timing line it inserts a style tag (font, font size, outline colour) and\n"
    "overwrites the file, as a Yes in the BigSub window does. A file is\n"
    "converted in its own encoding: UTF-8 or UTF-16 when it starts with a byte\n"
    "order mark or is valid UTF-8, GBK otherwise.\n"
    "\n"
    "  --size TEXT       the font size, as typed into the window's size box (default 30)\n"
    "  --form FORM       braces: style tags in braces after each timing line (default;\n"
    "                    VSFilter-family players); font: each caption in <font face size>\n"
    "                    (FFmpeg, mpv, VLC); ass: write NAME.ass beside NAME.srt, which\n"
    "                    stays as it is (every desktop renderer)\n"
    "  --font NAME       the caption font (default \xE9\xBB\x91\xE4\xBD\x93, SimHei)\n"
    "  --outline-colour RRGGBB  the caption outline colour (default 012CD2)\n"
    "  --no-captions     leave out the five promotional captions\n"
    "  --line-ends ENDS  crlf: only CR LF ends a line (default, as the window);\n"
    "                    any: CR LF, LF and CR do, and inserted lines end like the file's\n"
    "  --overwrite       with --form ass, replace an existing NAME.ass\n"
    "  --stdout          write the converted bytes of the one FILE to standard output\n"
    "  --dry-run         count the timing lines only; write nothing\n"
    "  --help            show this help\n"
    "  --version         show the version\n"
    "\n"
    "FILE - reads standard input and writes standard output. For each file one\n"
    "line '<count> timing lines: <FILE>' (with --form ass '<count> cues: <FILE>')\n"
    "goes to standard error. A file that cannot be read, is not a regular file,\n"
    "holds a zero byte (and is not UTF-16), is invalid UTF-16, was changed by\n"
    "another program after it was read, or cannot be replaced with its owner,\n"
    "group, mode and attributes kept is left exactly as it was. Converting a\n"
    "file twice inserts the tags twice.\n"
    "\n"
    "Exit status: 0 when every file was converted, 1 when any failed (the\n"
    "others are still done), 2 for a usage error.\n";

enum class Output { replace_file, standard_output, none };

struct Options {
    std::optional<std::string> size;
    ConversionOptions conversion;
    bool overwrite = false;
    bool to_stdout = false;
    bool dry_run = false;
    std::vector<std::string> files;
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
            out << kUsage << '\n' << kHelp;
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
            if (!named) return UsageError{"--form takes braces, font or ass"};
            options.conversion.form = *named;
        } else if (const auto ends = option_value(args, i, "--line-ends")) {
            const auto named = *ends ? line_ends_named(**ends) : std::nullopt;
            if (!named) return UsageError{"--line-ends takes crlf or any"};
            options.conversion.line_ends = *named;
        } else if (const auto colour = option_value(args, i, "--outline-colour")) {
            const auto rgb = *colour ? rgb_from_hex(**colour) : std::nullopt;
            if (!rgb) return UsageError{"--outline-colour takes six hexadecimal digits RRGGBB"};
            options.conversion.outline = *rgb;
        } else if (const auto font = option_value(args, i, "--font")) {
            if (!*font) return UsageError{"--font needs a NAME"};
            const std::string problem = font_name_problem(**font);
            if (!problem.empty()) return UsageError{"--font: " + problem};
            options.conversion.font = **font;
        } else {
            return UsageError{"unknown option '" + arg + "'"};
        }
    }
    if (options.to_stdout && options.dry_run) {
        return UsageError{"--stdout and --dry-run cannot be used together"};
    }
    if (options.overwrite && options.conversion.form != Form::ass) {
        return UsageError{
            "--overwrite goes with --form ass only (the other forms always replace "
            "the FILE itself)"};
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

// NAME.srt gives NAME.ass; any other name gets ".ass" added.
std::string script_path(const std::string& file) {
    const std::size_t dot = file.rfind('.');
    const std::size_t slash = file.find_last_of("/\\");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        std::string extension = file.substr(dot);
        for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (extension == ".srt") return file.substr(0, dot) + ".ass";
    }
    return file + ".ass";
}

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

// The last name of a path; a backslash is a separator on Windows only.
std::string last_name(const std::string& path) {
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.rfind('/');
#endif
    return slash == std::string::npos ? path : path.substr(slash + 1);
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
        const bool ass = options_.conversion.form == Form::ass;
        if (standard && output == Output::replace_file) output = Output::standard_output;
        if (output == Output::standard_output) {
            convert_to([this](std::string_view piece) {
                out_.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            });
            if (!converted.ok) return fail(file, converted.error + "; left unchanged");
            out_.flush();
            if (!out_) return fail(file, "cannot write standard output");
        } else if (output == Output::replace_file && ass) {
            // The script goes beside the subtitle file, which stays as it is,
            // in the folder opened when that was read.
            const std::string target = script_path(file);
            const WriteResult written =
                write_beside(read.origin, last_name(target), options_.overwrite, convert_to);
            if (!converted.ok) return fail(file, converted.error + "; nothing written");
            if (!written.ok) {
                const bool hint =
                    written.failure == WriteResult::Failure::exists && !options_.overwrite;
                return fail(target, written.error + (hint ? " (--overwrite replaces it)" : ""));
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
        err_ << converted.count << (ass ? " cues: " : " timing lines: ") << shown(file) << '\n';
        return true;
    }

    bool fail(const std::string& file, const std::string& why) {
        err_ << kProgram << ": " << shown(file) << ": " << why << '\n';
        return false;
    }

    const Options& options_;
    std::istream& in_;
    std::ostream& out_;
    std::ostream& err_;
};

}  // namespace

int run_cli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err) {
    Options options;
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
    Runner runner(options, in, out, err);
    int status = kExitOk;
    for (const std::string& file : options.files) {
        if (!runner.convert(file, output)) status = kExitFailed;
    }
    return status;
}

}  // namespace bigsub
