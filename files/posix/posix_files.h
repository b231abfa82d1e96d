// What the POSIX file sources share.
#pragma once

#include <string>

#include "files/file_io.h"

namespace bigsub {

// Reads the file `path` names, taken from the folder open at `base`
// (AT_FDCWD: the current folder), as read_whole_file does. With `expected`,
// a file that is not that one (another device or inode) is refused unread.
ReadResult read_file_at(int base, std::string path, const FileIdentity* expected);

// A short hidden name of fixed length for a temporary file, which a run
// that dies leaves for a later run to remove.
std::string temporary_name();

}  // namespace bigsub
