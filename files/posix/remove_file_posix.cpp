#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/posix/posix_files.h"
#include "files/posix/posix_identity.h"
#include "files/remove_file.h"

namespace bigsub {
namespace {

WriteResult failed(std::string why, bool changed = false) {
    WriteResult result;
    if (changed) result.failure = WriteResult::Failure::changed_since_read;
    result.error = std::move(why);
    return result;
}

}  // namespace

WriteResult remove_read_file(const FileOrigin& origin, const std::function<void()>& meanwhile) {
    if (origin.empty() || origin.folder() < 0) return failed("was not read from a file");
    const int folder = origin.folder();
    const char* name = origin.name().c_str();
    // Held, and locked as the replace locks it, so that a replace of the
    // same file waits for this or this for it.
    const int held =
        ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (held < 0) return failed(std::string("is gone: ") + std::strerror(errno), true);
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close_held{held};
    if (::flock(held, LOCK_EX | LOCK_NB) != 0) return failed("is locked by another program");
    struct stat info {};
    if (::fstat(held, &info) != 0 || !identity_of(info).same_file_unchanged(origin.identity())) {
        return failed("changed since it was read; left unchanged", true);
    }
    if (meanwhile) meanwhile();
    // The name is first moved aside to one nobody else uses, in one step:
    // whatever file had it then is the one looked at, and it goes only if
    // it is the one held; another is given its name back.
    std::string aside;
    for (int attempt = 0; attempt < 100 && aside.empty(); ++attempt) {
        std::string candidate = temporary_name();
        if (::renameat2(folder, name, folder, candidate.c_str(), RENAME_NOREPLACE) == 0) {
            aside = std::move(candidate);
        } else if (errno != EEXIST) {
            if (errno == ENOENT) return failed("is gone; left unchanged", true);
            return failed(std::string("cannot remove: ") + std::strerror(errno));
        }
    }
    if (aside.empty()) return failed(std::string("cannot remove: ") + std::strerror(EEXIST));
    struct stat taken {};
    if (::fstatat(folder, aside.c_str(), &taken, AT_SYMLINK_NOFOLLOW) != 0 ||
        taken.st_dev != info.st_dev || taken.st_ino != info.st_ino) {
        if (::renameat2(folder, aside.c_str(), folder, name, RENAME_NOREPLACE) != 0) {
            return failed("was replaced while it was removed; what replaced it is now " + aside +
                          " beside it");
        }
        return failed("changed since it was read; left unchanged", true);
    }
    if (::unlinkat(folder, aside.c_str(), 0) != 0) {
        const int error = errno;
        (void)::renameat2(folder, aside.c_str(), folder, name, RENAME_NOREPLACE);
        return failed(std::string("cannot remove: ") + std::strerror(error));
    }
    WriteResult result;
    result.ok = true;
    return result;
}

}  // namespace bigsub
