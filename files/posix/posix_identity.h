// A file's identity as the POSIX file code compares it, from its stat.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "files/file_io.h"

namespace bigsub {

inline FileIdentity identity_of(const struct stat& info) {
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.index = static_cast<std::uint64_t>(info.st_ino);
    identity.size = static_cast<std::int64_t>(info.st_size);
    identity.modified =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    identity.changed =
        static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    identity.mode = static_cast<std::uint32_t>(info.st_mode);
    return identity;
}

}  // namespace bigsub
