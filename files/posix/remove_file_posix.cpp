#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/posix/posix_identity.h"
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
    if (!identity_of(info).same_file_unchanged(origin.identity())) {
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
