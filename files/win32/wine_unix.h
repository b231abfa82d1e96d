// Under Wine on a Linux host, the Unix side of a file that a Windows program
// cannot see: the full mode (group and set-id bits included), the group and
// the extended attributes. Read and set through the Linux system calls
// themselves, since Wine offers no Windows call for them. Built only into
// the Windows programs.
#pragma once

#include <cstdint>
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

}  // namespace bigsub::wine_unix
