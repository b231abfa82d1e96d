#include "cli/cli.h"

#include <cstring>
#include <new>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>

#include "bigsub_version.h"
#include "core/convert.h"
#include "core/style_tags.h"
#include "files/file_io.h"

namespace bigsub {
namespace {

constexpr std::string_view kProgram = "bigsub-cli";
constexpr std::string_view kVersion = BIGSUB_VERSION;
constexpr std::string_view kUsage =
    "Usage: bigsub-cli [--size TEXT] [--stdout | --dry-run] [--] FILE...\n";
constexpr std::string_view kHelp =
    "Makes the captions of SRT subtitle files larger on playback: after every\n"
    "timing line it inserts a style tag (font, font size, outline colour) and\n"
    "overwrites the file, as a Yes in the BigSub window does. Texts are bytes\n"
    "in GBK; lines end in CR LF.\n"
    "\n"
    "  --size TEXT  the font size, as typed into the window's size box (default 30)\n"
    "  --stdout     write the converted bytes of the one FILE to standard output\n"
    "  --dry-run    count the timing lines only; write nothing\n"
    "  --help       show this help\n"
    "  --version    show the version\n"
    "\n"
    "FILE - reads standard input and writes standard output. For each file one\n"
    "line '<count> timing lines: <FILE>' goes to standard error. A file that\n"
    "cannot be read, is not a regular file, holds a zero byte (UTF-16, say),\n"
    "was changed by another program after it was read, or cannot be replaced\n"
    "with its owner, group, mode and attributes kept is left exactly as it was.\n"
    "\n"
    "Exit status: 0 when every file was converted, 1 when any failed (the\n"
    "others are still done), 2 for a usage error.\n";

enum class Output { replace_file, standard_output, none };

struct Options {
    std::optional<std::string> size;
    bool to_stdout = false;
    bool dry_run = false;
    std::vector<std::string> files;
};

struct UsageError {
    std::string message;
};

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
        } else if (arg == "--size" || arg.starts_with("--size=")) {
            if (arg == "--size") {
                if (i + 1 == args.size()) return UsageError{"--size needs a TEXT"};
                options.size = args[++i];
            } else {
                options.size = arg.substr(std::strlen("--size="));
            }
        } else {
            return UsageError{"unknown option '" + arg + "'"};
        }
    }
    if (options.to_stdout && options.dry_run) {
        return UsageError{"--stdout and --dry-run cannot be used together"};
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

class Runner {
public:
    Runner(const StyleTags& tags, std::istream& in, std::ostream& out, std::ostream& err)
        : tags_(tags), in_(in), out_(out), err_(err) {}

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
        // never held whole next to the input.
        std::int32_t count = 0;
        const auto convert_to = [&](const PieceSink& put) {
            count = convert_subtitles_to(read.bytes, tags_.style, tags_.promo, put);
            return true;
        };
        if (standard && output == Output::replace_file) output = Output::standard_output;
        if (output == Output::standard_output) {
            convert_to([this](std::string_view piece) {
                out_.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            });
            out_.flush();
            if (!out_) return fail(file, "cannot write standard output");
        } else if (output == Output::replace_file) {
            const WriteResult written = replace_file(read.origin, convert_to);
            if (!written.ok) {
                return fail(file, written.failure == WriteResult::Failure::not_synced
                                      ? written.error
                                      : written.error + "; left unchanged");
            }
        } else {
            convert_to([](std::string_view) {});
        }
        err_ << count << " timing lines: " << file << '\n';
        return true;
    }

    bool fail(const std::string& file, const std::string& why) {
        err_ << kProgram << ": " << file << ": " << why << '\n';
        return false;
    }

    const StyleTags& tags_;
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

    StyleTags tags = default_style_tags();
    if (options.size) {
        std::optional<StyleTags> sized = style_tags_for(*options.size);
        if (!sized) {
            err << kProgram << ": --size '" << *options.size
                << "': not a font size (a number above 1, as the size box takes it)\n";
            return kExitUsage;
        }
        tags = std::move(*sized);
    }

    const Output output = options.dry_run     ? Output::none
                          : options.to_stdout ? Output::standard_output
                                              : Output::replace_file;
    Runner runner(tags, in, out, err);
    int status = kExitOk;
    for (const std::string& file : options.files) {
        if (!runner.convert(file, output)) status = kExitFailed;
    }
    return status;
}

}  // namespace bigsub
