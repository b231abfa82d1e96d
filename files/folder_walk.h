// Finding the subtitle files below folders, for runs over a whole library:
// links to folders are never followed (so the walk stays inside the tree and
// never loops), special files are passed over without being opened, and a
// folder that cannot be read is reported while the walk goes on. The walk
// keeps one folder open whatever the depth, and every file it found is
// reached again through its folder, never by its whole path: a folder moved
// or swapped for a link after the listing is noticed and refused, and a file
// is read only if it is the one the walk listed.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_io.h"

namespace bigsub {

// The folders one walk went through, shared by the files it found.
class WalkedTree;

struct FoundFile {
    // For a folder that could not be read, or a root that is no folder: why;
    // empty for a file.
    std::string error;
    // The folder given, then the names below it, built when asked for: a
    // deep tree's paths are not all held at once.
    std::string path() const;

    // Where the walk found it; no tree for a root given as a file (read by
    // its path, as given).
    std::shared_ptr<WalkedTree> tree;
    std::uint32_t folder = 0;  // the folder's number in the tree
    std::string name;          // inside it; empty for a folder's own error
    std::string given;         // the path, when there is no tree
    std::uint64_t device = 0;  // what the walk saw at the name (where a
    std::uint64_t index = 0;   // link leads, for a link to a file)
};

// Every regular file (or link to one) below `root` whose name ends in one of
// `extensions` (".srt"; any case), and every folder below it that could not
// be read, in the order of the bytes of their paths (a folder's error comes
// just before what is below it). A root that is a file is that one file,
// whatever its name; anything else that is not a folder is one entry with
// its error.
std::vector<FoundFile> find_files_below(std::string_view root,
                                        std::span<const std::string_view> extensions);

// Reads a file the walk found, as read_whole_file does, through its folder:
// each folder on the way must be the one the walk listed (never a link put
// in its place, never one moved elsewhere) and the file the one it listed,
// else it is refused unread. Deeper than the longest path works too.
ReadResult read_found_file(const FoundFile& file);

// Whether a name ends in one of `extensions` (".srt"), in any case.
bool has_extension(std::string_view name, std::span<const std::string_view> extensions) noexcept;

// Whether standard error is a terminal (for a progress line).
bool standard_error_is_terminal() noexcept;

}  // namespace bigsub
