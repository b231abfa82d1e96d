#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "ui/buffered_writer.h"
#include "ui/file_io.h"

namespace bigsub {
namespace {

std::string system_error(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

class Fd {
public:
    explicit Fd(int fd) noexcept : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const noexcept { return fd_; }

private:
    int fd_;
};

// Writes all of a piece, giving 0 or the errno of the failure.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// A whole subtitle file is tens of megabytes, touched once from end to end;
// in 4 KiB pages the faults alone cost more than reading it. Only advice: a
// kernel that declines it just faults more.
void advise_huge_pages([[maybe_unused]] char* data, [[maybe_unused]] std::size_t size) {
#ifdef MADV_HUGEPAGE
    constexpr std::size_t kHugePage = 2 * 1024 * 1024;
    if (size < 2 * kHugePage) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHugePage - 1);
    if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

std::string directory_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The new content goes to a file with no name until it is complete, so that
// nothing is left behind even when the process dies half way through the
// write; only then is it linked under a hidden name beside the target, to be
// renamed over it. Where the file system cannot make unnamed files, a hidden
// named one is used from the start. The name is removed on any failure.
class TemporaryFile {
public:
    TemporaryFile(std::string directory, const std::string& target_name)
        : directory_(std::move(directory)), prefix_(directory_ + "/." + target_name + ".bigsub-") {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }

    bool open(int& error) {
#ifdef O_TMPFILE
        fd_ = ::open(directory_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd_ >= 0) return true;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            error = errno;
            return false;
        }
#endif
        std::string path = prefix_ + "XXXXXX";
        fd_ = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd_ < 0) {
            error = errno;
            return false;
        }
        path_ = std::move(path);
        return true;
    }

    int fd() const noexcept {
        return fd_;
    }
    const std::string& path() const noexcept {
        return path_;
    }

    // Links an unnamed file under a fresh hidden name.
    bool name(int& error) {
        if (!path_.empty()) return true;
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string path = prefix_ + std::to_string(::getpid()) + "-" + std::to_string(attempt);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                path_ = std::move(path);
                return true;
            }
            if (errno != EEXIST) break;
        }
        error = errno;
        return false;
    }

    bool close(int& error) {
        const int result = ::close(fd_);
        fd_ = -1;
        if (result != 0) error = errno;
        return result == 0;
    }

    // The file now stands under the target's name: nothing to remove.
    void release() noexcept {
        path_.clear();
    }

private:
    std::string directory_;
    std::string prefix_;
    std::string path_;
    int fd_ = -1;
};

}  // namespace

ReadResult read_whole_file(std::string_view path_view) {
    ReadResult result;
    if (path_view.empty()) {
        result.error = "no file name";
        return result;
    }
    const std::string path(path_view);
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        result.error = system_error("cannot open", errno);
        return result;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        result.error = system_error("cannot read", errno);
        return result;
    }
    if (S_ISDIR(info.st_mode)) {
        result.error = "is a directory";
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.error = "is not a regular file";
        return result;
    }
    if (info.st_size > std::numeric_limits<std::int32_t>::max()) {
        result.error = "is larger than 2 GiB";
        return result;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    result.bytes.reserve(size);
    advise_huge_pages(result.bytes.data(), result.bytes.capacity());
    result.bytes.resize(size);
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = ::read(fd.get(), result.bytes.data() + filled, size - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            result.bytes.clear();
            result.error = system_error("cannot read", errno);
            return result;
        }
        if (got == 0) break;  // the file shrank meanwhile: keep what arrived
        filled += static_cast<std::size_t>(got);
    }
    result.bytes.resize(filled);
    result.ok = true;
    return result;
}

WriteResult write_whole_file(std::string_view path_view, const ContentSource& content) {
    WriteResult result;
    if (path_view.empty()) {
        result.error = "no file name";
        return result;
    }
    // Through a symbolic link, the file it points to is the one replaced.
    std::string target(path_view);
    if (std::unique_ptr<char, decltype(&std::free)> real(::realpath(target.c_str(), nullptr),
                                                         &std::free);
        real != nullptr) {
        target = real.get();
    }

    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) {
        result.error = system_error("cannot write", errno);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.error = S_ISDIR(info.st_mode) ? "is a directory" : "is not a regular file";
        return result;
    }
    // Root may write anything, but a file without write permission bits is
    // read-only to us all the same; the rename below would not ask.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        result.error = "is read-only";
        return result;
    }
    if (::access(target.c_str(), W_OK) != 0) {
        result.error = system_error("cannot write", errno);
        return result;
    }

    const std::string directory = directory_of(target);
    TemporaryFile temporary(directory, target.substr(target.find_last_of('/') + 1));
    int error = 0;
    if (!temporary.open(error)) {
        result.error =
            system_error(("cannot create a temporary file in " + directory).c_str(), error);
        return result;
    }
    BufferedWriter writer(
        [fd = temporary.fd()](std::string_view bytes) { return write_all(fd, bytes); });
    const bool complete = content([&writer](std::string_view piece) { writer.put(piece); });
    error = writer.finish();
    if (error == 0 && !complete) error = EIO;
    bool written = error == 0;
    if (written && ::fchmod(temporary.fd(), info.st_mode & 07777) != 0) {
        written = false;
        error = errno;
    }
    // Keep the owner where we may (as root); elsewhere the file is ours anyway.
    if (written && (info.st_uid != ::geteuid() || info.st_gid != ::getegid())) {
        (void)::fchown(temporary.fd(), info.st_uid, info.st_gid);
    }
    if (written && ::fsync(temporary.fd()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        result.error = system_error("cannot write", error);
        return result;
    }
    if (!temporary.name(error)) {
        result.error =
            system_error(("cannot create a temporary file in " + directory).c_str(), error);
        return result;
    }
    if (!temporary.close(error)) {
        result.error = system_error("cannot write", error);
        return result;
    }
    if (::rename(temporary.path().c_str(), target.c_str()) != 0) {
        result.error = system_error("cannot replace the file", errno);
        return result;
    }
    temporary.release();
    // Make the rename itself durable; the file is already in place if not.
    if (Fd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir.get() >= 0) {
        (void)::fsync(dir.get());
    }
    result.ok = true;
    return result;
}

}  // namespace bigsub
