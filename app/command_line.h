// The window program's command line, the same for both programs:
//   bigsub [--form braces|font|ass] [--size TEXT] [--] [FILE]
// plus --help and --version, which print and end the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/forms/file_conversion.h"
#include "core/text/byte_text.h"

namespace bigsub {

struct StartOptions {
    Form form = Form::braces;
    std::optional<ByteText> size;  // for the size box, as typed there
    ByteText file;                 // the file system's bytes; empty: none
};

struct CommandLine {
    enum class Action { run, print_help, print_version, usage_error };
    Action action = Action::run;
    StartOptions options;
    std::string text;  // what to print: the help, the version, or the usage error
};

// `arguments` without the program's own name. Anything that starts with "-"
// and is not ours is an error, never passed on to a toolkit.
CommandLine parse_command_line(const std::vector<std::string_view>& arguments);

// The exit status of a usage error.
inline constexpr int kExitUsage = 2;

}  // namespace bigsub
