#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/remove_file.h"

namespace bigsub {

WriteResult remove_read_file(const FileOrigin& origin) {
    WriteResult result;
    if (origin.empty() || origin.folder() < 0) {
        result.error = "was not read from a file";
        return result;
    }
    struct stat info;
    if (fstatat(origin.folder(), origin.name().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        result.failure = WriteResult::Failure::changed_since_read;
        result.error = std::string("is gone: ") + std::strerror(errno);
        return result;
    }
    FileIdentity now;
    now.device = static_cast<std::uint64_t>(info.st_dev);
    now.index = static_cast<std::uint64_t>(info.st_ino);
    now.size = static_cast<std::int64_t>(info.st_size);
    now.modified =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    now.changed =
        static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    if (!now.same_file_unchanged(origin.identity())) {
        result.failure = WriteResult::Failure::changed_since_read;
        result.error = "changed since it was read; left unchanged";
        return result;
    }
    if (unlinkat(origin.folder(), origin.name().c_str(), 0) != 0) {
        result.error = std::string("cannot remove: ") + std::strerror(errno);
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace bigsub
