// Removing a file that was read, only if it is still that file unchanged.
#pragma once

#include "files/file_io.h"

namespace bigsub {

// Removes the file `origin` stands for when the file there is still the one
// that was read, unchanged; otherwise (or on any failure) leaves it.
WriteResult remove_read_file(const FileOrigin& origin);

}  // namespace bigsub
