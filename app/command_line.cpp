#include "app/command_line.h"

#include "bigsub_version.h"
#include "core/style/style_tags.h"

namespace bigsub {
namespace {

constexpr std::string_view kUsage =
    "Usage: bigsub [--form braces|font|ass] [--size TEXT] [--] [FILE]\n";
constexpr std::string_view kHelp =
    "Opens the BigSub window, which makes the captions of an SRT subtitle file\n"
    "larger on playback. With FILE it goes straight to the confirmation for it.\n"
    "\n"
    "  --form FORM  what a Yes writes: braces, style tags in braces after each\n"
    "               timing line (default; VSFilter-family players on Windows);\n"
    "               font, each caption in <font face size> (FFmpeg/libass, mpv,\n"
    "               VLC); ass, NAME.ass beside NAME.srt, which stays as it is\n"
    "               (libass players, VLC). An existing NAME.ass is replaced only\n"
    "               when BigSub wrote it\n"
    "  --size TEXT  start with TEXT in the font size box (default 30)\n"
    "  --help       show this help\n"
    "  --version    show the version\n";

CommandLine usage_error(std::string why) {
    CommandLine line;
    line.action = CommandLine::Action::usage_error;
    line.text = "bigsub: " + why + "\n" + std::string(kUsage);
    return line;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string_view>& arguments) {
    CommandLine line;
    bool only_files = false;
    bool have_file = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
        // "--form ass" and "--form=ass" alike.
        const auto value_of = [&](std::string_view name) -> std::optional<std::string_view> {
            if (arg == name) {
                if (i + 1 >= arguments.size()) return std::string_view();
                return arguments[++i];
            }
            if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
                return arg.substr(name.size() + 1);
            }
            return std::nullopt;
        };
        if (only_files || arg == "-" || !arg.starts_with("-")) {
            if (have_file) return usage_error("only one FILE can be opened");
            if (arg.empty()) return usage_error("an empty FILE name");
            line.options.file = ByteText(arg);
            have_file = true;
        } else if (arg == "--") {
            only_files = true;
        } else if (arg == "--help" || arg == "-h") {
            line.action = CommandLine::Action::print_help;
            line.text = std::string(kUsage) + "\n" + std::string(kHelp);
            return line;
        } else if (arg == "--version") {
            line.action = CommandLine::Action::print_version;
            line.text = "bigsub " BIGSUB_VERSION "\n";
            return line;
        } else if (const auto form = value_of("--form")) {
            const auto named = form_named(*form);
            if (!named) return usage_error("--form takes braces, font or ass");
            line.options.form = *named;
        } else if (const auto size = value_of("--size")) {
            // What the size box would refuse is refused here too.
            if (size->empty() || !style_tags_for(*size)) {
                return usage_error("--size takes a font size the size box accepts, such as 45");
            }
            line.options.size = ByteText(*size);
        } else {
            return usage_error("unknown option '" + std::string(arg) + "'");
        }
    }
    return line;
}

}  // namespace bigsub
