// Reading a file by a path taken from an open folder, for the POSIX file code.
#pragma once

#include <string>

#include "files/file_io.h"

namespace bigsub {

// Reads the file `path` names, taken from the folder open at `base`
// (AT_FDCWD: the current folder), as read_whole_file does. With `expected`,
// a file that is not that one (another device or inode) is refused unread.
ReadResult read_file_at(int base, std::string path, const FileIdentity* expected);

}  // namespace bigsub
