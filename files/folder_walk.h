// Finding the subtitle files below folders, for runs over a whole library:
// links to folders are never followed (so the walk stays inside the tree and
// never loops), special files are passed over without being opened, and a
// folder that cannot be read is reported while the walk goes on.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bigsub {

struct FoundFile {
    std::string path;   // the folder given, then the names below it
    std::string error;  // for a folder that could not be read: why; empty for a file
};

// Every regular file (or link to one) below `root` whose name ends in one of
// `extensions` (".srt"; any case), and every folder below it that could not
// be read, sorted by the bytes of their paths. A root that is a file is
// that one file, whatever its name; anything else that is not a folder is
// one entry with its error.
std::vector<FoundFile> find_files_below(std::string_view root,
                                        std::span<const std::string_view> extensions);

// Whether a name ends in one of `extensions` (".srt"), in any case.
bool has_extension(std::string_view name, std::span<const std::string_view> extensions) noexcept;

// Whether standard error is a terminal (for a progress line).
bool standard_error_is_terminal() noexcept;

}  // namespace bigsub
