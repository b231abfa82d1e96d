#include "app/command_line.h"

#include "bigsub_version.h"
#include "cli/options.h"
#include "core/style/style_tags.h"

namespace bigsub {
namespace {

std::string usage() {
    return "Usage: bigsub " + options_synopsis(kWindowProgram) + " [FILE]\n";
}

constexpr std::string_view kHelpHead =
    "Opens the BigSub window, which makes the captions of an SRT subtitle file\n"
    "larger on playback. With FILE it goes straight to the confirmation for it.\n"
    "\n";

CommandLine usage_error(std::string why) {
    CommandLine line;
    line.action = CommandLine::Action::usage_error;
    line.text = "bigsub: " + why + "\n" + usage();
    return line;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string_view>& arguments) {
    const ParsedCommand parsed = parse_command(arguments, kWindowProgram);
    CommandLine line;
    switch (parsed.action) {
        case ParsedCommand::Action::print_help:
            line.action = CommandLine::Action::print_help;
            line.text = usage() + "\n" + std::string(kHelpHead) + options_help(kWindowProgram);
            return line;
        case ParsedCommand::Action::print_version:
            line.action = CommandLine::Action::print_version;
            line.text = "bigsub " BIGSUB_VERSION "\n";
            return line;
        case ParsedCommand::Action::usage_error:
            // The batch command's preview asked of a window (the Windows
            // one above all): say where it is.
            for (const std::string_view argument : arguments) {
                if (argument == "--") break;
                if (argument == "--preview" || argument.starts_with("--preview=") ||
                    argument.starts_with("--preview-size")) {
                    return usage_error(
                        "the window draws no preview: the preview needs the Linux command, "
                        "bigsub-cli --preview PICTURE.png FILE");
                }
            }
            return usage_error(parsed.error);
        case ParsedCommand::Action::run:
            break;
    }
    const CommandOptions& options = parsed.options;
    if (options.files.size() > 1) return usage_error("only one FILE can be opened");
    if (options.files.size() == 1) {
        if (options.files.front().empty()) return usage_error("an empty FILE name");
        line.options.file = ByteText(options.files.front());
    }
    // What the size box would refuse is refused here too.
    if (options.size) {
        if (!style_tags_for(*options.size)) {
            return usage_error("--size takes a font size the size box accepts, such as 45");
        }
        line.options.size = ByteText(*options.size);
    }
    line.options.form = options.conversion.form;
    return line;
}

}  // namespace bigsub
