// The batch command's --preview: one subtitle file (or script) read once,
// the caption at one moment drawn as it is and as the options would make
// it, the picture written, what was drawn reported. The file stays as it is.
#pragma once

#include <iosfwd>

#include "cli/options.h"

namespace bigsub {

// The exit status: 0 with the picture written, 1 when it was not.
int run_preview(const CommandOptions& options, std::istream& in, std::ostream& err);

}  // namespace bigsub
