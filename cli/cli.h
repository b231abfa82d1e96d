// bigsub-cli: the window's Yes, for many files at once from a terminal.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace bigsub {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Runs the command with its arguments (without the program name). Standard
// input and output are binary streams; messages go to `err`, which on a
// terminal also gets a progress line during a long --recursive run.
int run_cli(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err, bool err_is_terminal = false);

}  // namespace bigsub
