// Under Wine on a Linux host, the Unix side of a file that a Windows program
// cannot see: the full mode (group and set-id bits included), the group and
// the extended attributes. Read and set through the Linux system calls
// themselves, since Wine offers no Windows call for them. Built only into
// the Windows programs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace bigsub::wine_unix {

// Whether the calls below can work: Wine on a Linux host, from an x86-64
// program, with Wine's own exports for Unix names present.
bool available();

// The Unix path of a file by its Windows path (as the wide calls take it),
// or empty when Wine cannot say.
std::string unix_path(const std::wstring& windows_path);

// Gives the file at `temporary` (whose inode Wine gave as `temporary_inode`)
// the owner, group, extended attributes and mode of the file at `original`,
// the one that was read (inode `original_inode`). The empty text when all
// is kept, otherwise why not. `original_unseen` is set, with the empty
// text, when no such file is at `original` any more: whether it changed is
// then for the caller's check to tell.
std::string keep_attributes(const std::string& original, std::uint64_t original_inode,
                            const std::string& temporary, std::uint64_t temporary_inode,
                            bool& original_unseen);

// The Unix mode of the file at `path` (its type bits included), of the link
// itself unless `follow`; nothing when it cannot be had.
std::optional<std::uint32_t> mode_of(const std::string& path, bool follow);

// Creates a new empty file at `path`, open to its owner alone (0600, whatever
// the umask), never through a link. 0 when created, `exists` set when the
// name is taken; otherwise why not.
std::string create_private(const std::string& path, bool& exists);

// Whether a mode is a regular file's, a folder's or a symbolic link's.
bool is_regular(std::uint32_t mode);
bool is_folder(std::uint32_t mode);
bool is_link(std::uint32_t mode);

// Renames the file at `temporary` over the one at `target` from the Unix
// side, as the Linux programs do: a name is never followed through a link,
// and nothing but the target's name changes hands (no backup, nothing
// deleted). Right before, the target must still be the regular file of
// inode `target_inode`, not a link; else `changed` is set and nothing is
// done. The empty text when renamed, otherwise why not.
std::string rename_over(const std::string& temporary, const std::string& target,
                        std::uint64_t target_inode, bool& changed);

}  // namespace bigsub::wine_unix
