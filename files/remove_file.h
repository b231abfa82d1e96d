// Removing a file that was read, only if it is still that file unchanged.
#pragma once

#include <functional>

#include "files/file_io.h"

namespace bigsub {

// Removes the file `origin` stands for when the file there is still the one
// that was read, unchanged; otherwise (or on any failure) leaves it. The
// file is held open (and locked against a replace) while it is checked, and
// what goes is what was checked: a file put at the name meanwhile is never
// removed. `meanwhile` runs right before the removal, where a test acts as
// another program would.
WriteResult remove_read_file(const FileOrigin& origin, const std::function<void()>& meanwhile = {});

}  // namespace bigsub
