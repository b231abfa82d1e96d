// What the batch command's jobs share: where output goes, how a file ended,
// and how a file name is shown in a message.
#pragma once

#include <string>
#include <string_view>

namespace bigsub {

inline constexpr std::string_view kProgram = "bigsub-cli";

enum class Output { replace_file, standard_output, none };

enum class Done { changed, unchanged, failed };

// A file name as it goes into a message: control characters, escape
// sequences' ESC among them, shown as \xHH instead of acting on the terminal
// (or starting a line of their own).
std::string shown(std::string_view file);

}  // namespace bigsub
