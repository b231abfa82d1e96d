#include "cli/cli.h"

#include <algorithm>
#include <istream>
#include <new>
#include <optional>
#include <ostream>
#include <span>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>

#include "bigsub_version.h"
#include "cli/in_order.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/preview_job.h"
#include "cli/progress.h"
#include "cli/script_job.h"
#include "cli/subtitle_job.h"
#include "cli/video_job.h"
#include "core/forms/forms.h"
#include "core/layout/named_sizes.h"
#include "core/style/number_text.h"
#include "core/style/style_tags.h"
#include "files/folder_walk.h"
#include "files/system_code_page.h"

namespace bigsub {
namespace {

constexpr std::string_view kVersion = BIGSUB_VERSION;
constexpr std::string_view kUsage =
    "Usage: bigsub-cli [OPTION]... [--] FILE...\n"
    "       bigsub-cli --scale PERCENT [OPTION]... [--] SCRIPT...\n"
    "       bigsub-cli --undo [OPTION]... [--] FILE|SCRIPT...\n"
    "       bigsub-cli [OPTION]... --recursive FOLDER...\n"
    "       bigsub-cli [OPTION]... [--] VIDEO...\n"
    "       bigsub-cli --preview PICTURE.png [OPTION]... [--] FILE|SCRIPT|VIDEO\n";
constexpr std::string_view kHelpHead =
    "Makes the captions of SRT subtitle files larger on playback: after every\n"
    "timing line it inserts a style tag (font, font size, outline colour) and\n"
    "overwrites the file, as a Yes in the BigSub window does. A file is\n"
    "converted in its own encoding: UTF-8 or UTF-16 when it starts with a byte\n"
    "order mark or is valid UTF-8, a legacy code page when its bytes say so,\n"
    "GBK otherwise.\n"
    "\n";
constexpr std::string_view kHelpTail =
    "\n"
    "FILE - reads standard input and writes standard output. For each file one\n"
    "line '<count> timing lines: <FILE>' (with --form ass '<count> cues: <FILE>')\n"
    "goes to standard error. A file that cannot be read, is not a regular file,\n"
    "holds a zero byte (and is not UTF-16), is UTF-32 or invalid UTF-16, was\n"
    "changed by another program after it was read, or cannot be replaced with its\n"
    "owner, group, mode and attributes kept is left exactly as it was. Converting\n"
    "a converted file first takes out what BigSub put in before, so that it ends\n"
    "as if converted once; a file that would not change, or has no timing line,\n"
    "is left untouched.\n"
    "\n"
    "A VIDEO (.mkv .mka .webm .mp4 .m4v .mov) gets beside each text subtitle\n"
    "track a companion track with the captions enlarged (ASS in Matroska,\n"
    "mov_text in MP4), which becomes the default in place of its original;\n"
    "every other track, attachment, chapter and tag is copied as it is.\n"
    "Image subtitles (PGS, VobSub, DVB) are left as they are and named.\n"
    "\n"
    "Exit status: 0 when every file was converted, 1 when any failed (the\n"
    "others are still done), 2 for a usage error.\n";

// What the options say together that no single row can check; empty when
// they go together.
std::string conflict(CommandOptions& options) {
    if (options.to_stdout && options.dry_run) {
        return "--stdout and --dry-run cannot be used together";
    }
    if (options.scale && options.undo) return "--scale and --undo cannot be used together";
    // A preview draws one file and writes only its picture.
    if (!options.preview && (options.preview_size || options.preview_at)) {
        return "--preview-size and --at go with --preview";
    }
    if (options.preview) {
        if (options.to_stdout || options.dry_run || options.undo || options.recursive ||
            options.overwrite) {
            return "--preview takes none of --stdout, --dry-run, --undo, --recursive, "
                   "--overwrite";
        }
        if (options.files.size() > 1) return "--preview takes exactly one FILE";
    }
    const ConversionOptions& asked = options.conversion;
    const ConversionOptions defaults;
    // Videos take both: --scale for their ASS tracks, the rest for the others.
    const bool only_videos =
        !options.recursive && !options.files.empty() &&
        std::all_of(options.files.begin(), options.files.end(),
                    [](const std::string& file) { return is_video_file_name(file); });
    if (options.scale && !only_videos &&
        (options.size || asked.form != defaults.form || asked.font != defaults.font ||
         asked.captions != defaults.captions || options.overwrite ||
         asked.line_ends != defaults.line_ends || asked.outline.red != defaults.outline.red ||
         asked.outline.green != defaults.outline.green ||
         asked.outline.blue != defaults.outline.blue)) {
        // A script keeps its own fonts and colours: these would do nothing.
        return "--scale takes none of --size, --form, --font, --outline-colour, "
               "--no-captions, --line-ends, --overwrite";
    }
    if (options.scale_signs && !options.scale) return "--scale-signs goes with --scale";
    if (!options.scale && !options.look.empty() && !only_videos &&
        !form_entry(options.conversion.form).takes_look) {
        return "--outline, --shadow, --box and --margin go with --scale or --form ass";
    }
    options.conversion.look = options.look;
    if (options.overwrite && form_entry(options.conversion.form).side_extension.empty()) {
        return "--overwrite goes with --form ass only (the other forms always replace "
               "the FILE itself)";
    }
    if (options.files.empty()) return "no FILE given";
    if (options.to_stdout && options.files.size() != 1) return "--stdout takes exactly one FILE";
    if (options.recursive) {
        if (options.to_stdout) return "--stdout takes a FILE, not --recursive";
        for (const std::string& folder : options.files) {
            if (folder == "-") return "--recursive takes folders, not -";
        }
    }
    std::size_t standard_inputs = 0;
    for (const std::string& file : options.files) standard_inputs += file == "-" ? 1 : 0;
    if (standard_inputs > 1) return "standard input (-) can be read only once";
    return {};
}

// Files converted at once when -j does not say: the time goes on flushes,
// which the file system commits together, more than on the processors.
unsigned default_jobs() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores * 2, 2u, 16u);
}

}  // namespace

int run_cli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err, bool err_is_terminal) {
    const std::vector<std::string_view> arguments(args.begin(), args.end());
    ParsedCommand parsed = parse_command(arguments, kBatchProgram);
    CommandOptions& options = parsed.options;
    switch (parsed.action) {
        case ParsedCommand::Action::print_help:
            out << kUsage << '\n' << kHelpHead << options_help(kBatchProgram) << kHelpTail;
            return kExitOk;
        case ParsedCommand::Action::print_version:
            out << kProgram << ' ' << kVersion << '\n';
            return kExitOk;
        case ParsedCommand::Action::usage_error:
            break;
        case ParsedCommand::Action::run:
            parsed.error = conflict(options);
            break;
    }
    if (!parsed.error.empty()) {
        err << kProgram << ": " << parsed.error << '\n' << kUsage << "Try 'bigsub-cli --help'.\n";
        return kExitUsage;
    }
    options.conversion.first_guess = system_code_page();

    if (options.size) {
        if (!style_tags_for(*options.size)) {
            err << kProgram << ": --size '" << shown(*options.size)
                << "': not a font size (a number above 1, as the size box takes it)\n";
            return kExitUsage;
        }
        options.conversion.size = *options.size;
        // What the size means on a screen, the share people can relate to.
        const double number = text_to_number(*options.size);
        err << "size " << number_to_text(number) << ": Chinese text "
            << percent_text(height_percent(number)) << " of the picture height\n";
    }

    if (options.preview) return run_preview(options, in, err);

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
    std::size_t changed = 0, unchanged = 0, failed = 0;
    const auto count = [&](Done done) {
        (done == Done::changed ? changed : done == Done::unchanged ? unchanged : failed) += 1;
    };
    // One file's job, its messages kept apart until its turn comes. A script
    // is scaled or undone as a script; anything else is a subtitle file (and
    // --scale refuses it as no script).
    struct Finished {
        Done done = Done::failed;
        std::string messages;
        bool video = false;
    };
    Progress quiet(err, false);
    std::size_t videos = 0;
    const auto handle = [&](const std::string& file, const FoundFile* found = nullptr) {
        std::ostringstream messages;
        Finished finished;
        try {
            const bool script = is_script_name(file) || (file == "-" && piped_script);
            if (is_video_file_name(file)) {
                // Videos go one at a time (see below): the terminal is theirs.
                VideoJob video(options, messages, err_is_terminal ? &err : nullptr);
                finished.done = video.convert(file, output, found);
                finished.video = true;
            } else if (options.scale || (options.undo && script)) {
                const ScriptStreams io{source, out, messages, found};
                if (options.scale) {
                    const ScriptScale scale{
                        *options.scale, options.look,
                        options.scale_signs ? SignScaling::whole : SignScaling::kept};
                    finished.done =
                        scale_script_file(file, scale, options.conversion.encoding, output, io);
                } else {
                    finished.done =
                        undo_scaled_script(file, options.conversion.encoding, output, io);
                }
            } else {
                SubtitleJob subtitles(options, source, out, messages, quiet);
                subtitles.dry_run_shows_encoding = options.recursive;
                subtitles.found = found;
                finished.done = subtitles.convert(file, output);
            }
            finished.messages = std::move(messages).str();
        } catch (const std::bad_alloc&) {
            finished = {Done::failed, std::string(kProgram) + ": " + shown(file) +
                                          ": not enough memory; left unchanged\n"};
        }
        return finished;
    };
    const auto report = [&](const Finished& finished) {
        progress.clear();
        err << finished.messages;
        count(finished.done);
        videos += finished.video ? 1 : 0;
    };
    // Standard input and standard output are one each: a run that uses them
    // goes one file at a time.
    const bool one_at_a_time =
        output == Output::standard_output ||
        std::find(options.files.begin(), options.files.end(), "-") != options.files.end();
    // A video takes the disk for itself, and shows its progress line.
    const bool any_video =
        std::any_of(options.files.begin(), options.files.end(),
                    [](const std::string& file) { return is_video_file_name(file); });
    const unsigned threads = one_at_a_time || any_video ? 1 : options.jobs.value_or(default_jobs());
    if (!options.recursive) {
        run_in_order<Finished>(
            options.files.size(), threads, [&](std::size_t i) { return handle(options.files[i]); },
            [&](std::size_t, Finished finished) { report(finished); });
        return failed == 0 ? kExitOk : kExitFailed;
    }

    static constexpr std::string_view kSubtitles[] = {".srt"};
    static constexpr std::string_view kScripts[] = {".ass", ".ssa"};
    static constexpr std::string_view kBoth[] = {".srt", ".ass", ".ssa"};
    using Names = std::span<const std::string_view>;
    const Names chosen = options.scale  ? Names(kScripts)
                         : options.undo ? Names(kBoth)
                                        : Names(kSubtitles);
    // Videos too, but with --scale, which is for the scripts of a library.
    std::vector<std::string_view> extensions(chosen.begin(), chosen.end());
    if (!options.scale) {
        for (const std::string_view video : video_extensions()) extensions.push_back(video);
    }
    std::vector<FoundFile> found;
    for (const std::string& folder : options.files) {
        std::vector<FoundFile> below = find_files_below(folder, extensions);
        found.insert(found.end(), std::make_move_iterator(below.begin()),
                     std::make_move_iterator(below.end()));
    }
    const bool found_video = std::any_of(found.begin(), found.end(), [](const FoundFile& entry) {
        return is_video_file_name(entry.path());
    });
    run_in_order<Finished>(
        found.size(), found_video ? 1 : threads,
        [&](std::size_t i) {
            const FoundFile& entry = found[i];
            if (entry.error.empty()) return handle(entry.path(), &entry);
            return Finished{Done::failed, std::string(kProgram) + ": " + shown(entry.path()) +
                                              ": " + entry.error + "\n"};
        },
        [&](std::size_t i, Finished finished) {
            report(finished);
            if (i + 1 < found.size()) progress.show(i + 2, found.size(), found[i + 1].path());
        });
    progress.clear();
    const std::string_view verb = options.dry_run ? " checked, "
                                  : options.undo  ? " undone, "
                                                  : " converted, ";
    err << changed << verb << failed << " failed";
    if (unchanged > 0) err << ", " << unchanged << " unchanged";
    if (videos > 0) err << " (" << videos << (videos == 1 ? " video" : " videos") << ")";
    err << '\n';
    return failed == 0 ? kExitOk : kExitFailed;
}

}  // namespace bigsub
