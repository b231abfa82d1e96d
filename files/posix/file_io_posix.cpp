// Whole-file reading and the replace's steps with the POSIX (and a few
// Linux) calls. Everything after the read works relative to the folder the
// read opened, by the name inside it: the path is never looked up again.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files/buffered_writer.h"
#include "files/create_steps.h"
#include "files/file_io.h"
#include "files/posix/posix_files.h"
#include "files/posix/posix_identity.h"
#include "files/replace_steps.h"

#ifndef O_PATH
#define O_PATH O_RDONLY
#endif

namespace bigsub {

FileOrigin::FileOrigin(FileOrigin&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)),
      named_in_(std::exchange(other.named_in_, -1)),
      name_(std::move(other.name_)),
      named_path_(std::move(other.named_path_)),
      identity_(other.identity_) {
    other.name_.clear();
}

FileOrigin& FileOrigin::operator=(FileOrigin&& other) noexcept {
    if (this != &other) {
        if (folder_ >= 0) ::close(folder_);
        if (named_in_ >= 0) ::close(named_in_);
        folder_ = std::exchange(other.folder_, -1);
        named_in_ = std::exchange(other.named_in_, -1);
        name_ = std::move(other.name_);
        named_path_ = std::move(other.named_path_);
        other.name_.clear();
        identity_ = other.identity_;
    }
    return *this;
}

FileOrigin::~FileOrigin() {
    if (folder_ >= 0) ::close(folder_);
    if (named_in_ >= 0) ::close(named_in_);
}

void use_binary_standard_streams() {}

std::vector<std::string> program_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

std::string full_path(std::string_view name) {
    return std::string(name);
}

std::string name_for_messages(std::string_view name) {
    return std::string(name);
}

namespace {

std::string system_error(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

class Fd {
public:
    Fd() noexcept = default;
    explicit Fd(int fd) noexcept : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    ~Fd() { reset(); }
    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    int release() noexcept { return std::exchange(fd_, -1); }
    void reset(int fd = -1) noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Closes, giving 0 or the errno of a failed close.
    int close() noexcept {
        const int result = ::close(std::exchange(fd_, -1));
        return result == 0 ? 0 : errno;
    }

private:
    int fd_ = -1;
};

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

// Opens the file a path names, following symbolic links one at a time from
// the folder each stands in: no longer path is ever put together, and no
// folder is looked up twice. Without blocking: a pipe or a device opens at
// once, to be refused by its type. Gives the folder of the file itself, and
// where a link was followed, the folder the path's own last name stands in.
std::string open_resolved(int base, std::string path, Fd& folder, Fd& named_in, std::string& name,
                          Fd& file) {
    for (int links = 0; links <= 40; ++links) {
        const auto slash = path.find_last_of('/');
        const std::string directory = slash == std::string::npos ? "."
                                      : slash == 0               ? "/"
                                                                 : path.substr(0, slash);
        std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
        if (leaf.empty() || leaf == "." || leaf == "..") return "is a directory";
        Fd next(::openat(base, directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next.valid()) return system_error("cannot open", errno);
        folder = std::move(next);
        base = folder.get();
        file.reset(::openat(base, leaf.c_str(),
                            O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
        if (file.valid()) {
            name = std::move(leaf);
            return {};
        }
        // A symbolic link refuses to open without following.
        const int error = errno;
        if (error != ELOOP && error != EMLINK) return system_error("cannot open", error);
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlinkat(base, leaf.c_str(), target.data(), target.size());
        if (length < 0) return system_error("cannot open", errno == EINVAL ? error : errno);
        if (static_cast<std::size_t>(length) >= target.size()) {
            return system_error("cannot open", ENAMETOOLONG);
        }
        target.resize(static_cast<std::size_t>(length));
        path = std::move(target);
        // The link's own folder stays open, for what goes beside it.
        if (!named_in.valid()) named_in = std::move(folder);
    }
    return system_error("cannot open", ELOOP);
}

std::vector<std::string> attribute_names(int fd, std::string& error) {
    std::vector<std::string> names;
    std::string list;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            if (errno != ENOTSUP)
                error = system_error("cannot list its extended attributes", errno);
            return names;
        }
        list.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) {
            error = system_error("cannot list its extended attributes", errno);
            return names;
        }
    }
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = list.find('\0', at);
        names.push_back(list.substr(at, end - at));
        at = end == std::string::npos ? list.size() : end + 1;
    }
    return names;
}

bool attribute_value(int fd, const std::string& name, std::string& value) {
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) return false;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE) return false;
    }
}

// Writes all of a piece, giving the empty text or why not.
std::string write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return system_error("cannot write", errno);
        }
        // Nothing taken and no error: asking again would never end.
        if (written == 0) return system_error("cannot write", EIO);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// A short name of fixed length, hidden, that no other program uses: the
// target's name may already be as long as a name can be.
constexpr std::string_view kTemporaryPrefix = ".bigsub-";
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTemporaryLetters = 8;

}  // namespace

std::string temporary_name() {
    // One sequence per thread: a run converts several files at once.
    thread_local std::minstd_rand random(
        static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(::time(nullptr)) ^
        static_cast<unsigned>(std::hash<std::thread::id>{}(std::this_thread::get_id())));
    std::string name(kTemporaryPrefix);
    for (std::size_t i = 0; i < kTemporaryLetters; ++i)
        name += kLetters[random() % kLetters.size()];
    return name;
}

namespace {

bool is_temporary_name(std::string_view name) {
    return name.size() == kTemporaryPrefix.size() + kTemporaryLetters &&
           name.starts_with(kTemporaryPrefix) &&
           name.find_first_not_of(kLetters, kTemporaryPrefix.size()) == std::string_view::npos;
}

// A live temporary file is written up to its flush and renamed within
// seconds of it (the hold waits kLockWait at most); one untouched for an hour was
// left by a run that died.
constexpr time_t kStaleAfterSeconds = 60 * 60;

// Removes the temporary files that runs of ours which died between naming
// one and renaming it left in the folder: our name, a regular file, ours,
// stale. Nothing else is touched, and nothing here can fail the run.
void remove_stale_temporaries(int folder) {
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;
    DIR* entries = ::fdopendir(listed);
    if (entries == nullptr) {
        ::close(listed);
        return;
    }
    const time_t stale = ::time(nullptr) - kStaleAfterSeconds;
    const uid_t self = ::geteuid();
    while (const dirent* entry = ::readdir(entries)) {
        if (!is_temporary_name(entry->d_name)) continue;
        struct stat info {};
        if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == self && info.st_mtim.tv_sec < stale) {
            (void)::unlinkat(folder, entry->d_name, 0);
        }
    }
    ::closedir(entries);
}

// Makes a new name in the folder durable. A folder we may search but not
// read cannot be opened to be flushed: that is reported too.
std::string sync_folder_of(int folder, const char* done) {
    Fd opened(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.valid()) {
        return system_error(std::string(done) + ", but its folder could not be opened to be synced",
                            errno);
    }
    if (::fsync(opened.get()) != 0) {
        return system_error(std::string(done) + ", but its folder could not be synced", errno);
    }
    return {};
}

class PosixSteps final : public ReplaceSteps {
public:
    explicit PosixSteps(std::chrono::milliseconds lock_wait) : lock_wait_(lock_wait) {}

    bool can_name_later() override { return ::access("/proc/self/fd", X_OK) == 0; }

    std::string create_temporary(const FileOrigin& origin, bool unnamed) override {
        // Root may write anything, but a file without write permission bits
        // is read-only to us all the same; the rename would not ask.
        if ((origin.identity().mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return "is read-only";
        // A file gone meanwhile is for the check to report.
        if (::faccessat(origin.folder(), origin.name().c_str(), W_OK,
                        AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 &&
            errno != ENOENT) {
            return system_error("cannot write", errno);
        }
        remove_stale_temporaries(origin.folder());
#ifdef O_TMPFILE
        // Without a name until it is complete, nothing is left behind even
        // when the process dies half way through the write.
        if (unnamed) {
            temporary_.reset(::openat(origin.folder(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
            if (temporary_.valid()) return {};
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
                return system_error("cannot create a temporary file in its folder", errno);
            }
        }
#endif
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = temporary_name();
            temporary_.reset(::openat(origin.folder(), name.c_str(),
                                      O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600));
            if (temporary_.valid()) {
                name_ = std::move(name);
                return {};
            }
            if (errno != EEXIST) break;
        }
        return system_error("cannot create a temporary file in its folder", errno);
    }

    std::string write(std::string_view bytes) override {
        return write_all(temporary_.get(), bytes);
    }

    std::string seek(std::int64_t offset) override {
        if (::lseek(temporary_.get(), static_cast<off_t>(offset), SEEK_SET) < 0) {
            return system_error("cannot write", errno);
        }
        return {};
    }

    std::int64_t read_back(std::int64_t offset, char* data, std::size_t count) override {
        for (;;) {
            const ssize_t got = ::pread(temporary_.get(), data, count, static_cast<off_t>(offset));
            if (got >= 0 || errno != EINTR) return got;
        }
    }

    std::string keep_attributes(const FileOrigin& origin) override {
        Fd original(::openat(origin.folder(), origin.name().c_str(),
                             O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
        // A file gone or swapped for a link meanwhile is for the check to report.
        if (!original.valid() && (errno == ENOENT || errno == ELOOP || errno == ENXIO)) return {};
        struct stat was {
        }, now{};
        if (!original.valid() || ::fstat(original.get(), &was) != 0 ||
            ::fstat(temporary_.get(), &now) != 0) {
            return system_error("cannot read its attributes", errno);
        }
        // The owner first: changing it clears the set-id bits.
        if ((now.st_uid != was.st_uid || now.st_gid != was.st_gid) &&
            ::fchown(temporary_.get(), was.st_uid, was.st_gid) != 0) {
            const int error = errno;
            if (now.st_uid != was.st_uid) {
                return system_error(
                    "its owner (user " + std::to_string(was.st_uid) + ") cannot be kept", error);
            }
            return system_error("its group (" + std::to_string(was.st_gid) + ") cannot be kept",
                                error);
        }
        // Extended attributes, access control lists among them; the new file
        // may have inherited some of its own from the folder.
        std::string error;
        const std::vector<std::string> names = attribute_names(original.get(), error);
        if (!error.empty()) return error;
        for (const std::string& name : attribute_names(temporary_.get(), error)) {
            if (std::find(names.begin(), names.end(), name) == names.end() &&
                ::fremovexattr(temporary_.get(), name.c_str()) != 0 && errno != ENODATA) {
                return system_error("cannot drop the extended attribute " + name, errno);
            }
        }
        if (!error.empty()) return error;
        std::string value;
        for (const std::string& name : names) {
            if (!attribute_value(original.get(), name, value)) {
                if (errno == ENODATA) continue;  // removed meanwhile
                return system_error("cannot read its extended attribute " + name, errno);
            }
            if (::fsetxattr(temporary_.get(), name.c_str(), value.data(), value.size(), 0) != 0) {
                return system_error("cannot keep its extended attribute " + name, errno);
            }
        }
        // The mode last, set-id bits and all; with an access control list its
        // group bits are the list's mask, as they were.
        if (::fchmod(temporary_.get(), was.st_mode & 07777) != 0) {
            return system_error("cannot keep its permissions", errno);
        }
        return {};
    }

    std::string flush() override {
        if (::fsync(temporary_.get()) != 0) return system_error("cannot write", errno);
        return {};
    }

    std::string name_temporary(const FileOrigin& origin) override {
        if (name_.empty()) {
            const std::string self = "/proc/self/fd/" + std::to_string(temporary_.get());
            for (int attempt = 0; attempt < 100 && name_.empty(); ++attempt) {
                std::string name = temporary_name();
                if (::linkat(AT_FDCWD, self.c_str(), origin.folder(), name.c_str(),
                             AT_SYMLINK_FOLLOW) == 0) {
                    name_ = std::move(name);
                } else if (errno != EEXIST) {
                    return system_error("cannot create a temporary file in its folder", errno);
                }
            }
            if (name_.empty()) return system_error("cannot create a temporary file", EEXIST);
        }
        if (const int error = temporary_.close(); error != 0) {
            return system_error("cannot write", error);
        }
        return {};
    }

    std::string check_unchanged(const FileOrigin& origin, bool& changed) override {
        held_.reset(::openat(origin.folder(), origin.name().c_str(),
                             O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
        if (!held_.valid()) {
            changed = errno == ENOENT || errno == ELOOP || errno == ENXIO;
            return system_error("cannot open", errno);
        }
        // Another replace of the same file holds it from its own check to its
        // rename; wait for it, a while, and then look again.
        for (std::chrono::milliseconds waited{0}; ::flock(held_.get(), LOCK_EX | LOCK_NB) != 0;
             waited += std::chrono::milliseconds(10)) {
            if (errno != EWOULDBLOCK && errno != EINTR) return system_error("cannot lock", errno);
            if (waited >= lock_wait_) return "is locked by another program";
            const timespec pause{0, 10 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
        struct stat held {
        }, named{};
        if (::fstat(held_.get(), &held) != 0 ||
            ::fstatat(origin.folder(), origin.name().c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
            changed = errno == ENOENT;
            return system_error("cannot read its attributes", errno);
        }
        changed = !identity_of(held).same_file_unchanged(origin.identity()) ||
                  held.st_dev != named.st_dev || held.st_ino != named.st_ino;
        return {};
    }

    std::string rename_over(const FileOrigin& origin) override {
        if (::renameat(origin.folder(), name_.c_str(), origin.folder(), origin.name().c_str()) !=
            0) {
            return system_error("cannot replace the file", errno);
        }
        name_.clear();
        return {};
    }

    std::string sync_folder(const FileOrigin& origin) override {
        return sync_folder_of(origin.folder(), "replaced");
    }

    void discard(const FileOrigin& origin) override {
        temporary_.reset();
        if (!name_.empty()) (void)::unlinkat(origin.folder(), name_.c_str(), 0);
        name_.clear();
        // Unlocked outright: a copy of the descriptor elsewhere keeps no lock.
        if (held_.valid()) (void)::flock(held_.get(), LOCK_UN);
        held_.reset();
    }

private:
    std::chrono::milliseconds lock_wait_;
    Fd temporary_;
    std::string name_;  // the temporary file's, once it has one
    Fd held_;           // the file being replaced, locked
};

}  // namespace

std::unique_ptr<ReplaceSteps> system_replace_steps(std::chrono::milliseconds lock_wait) {
    return std::make_unique<PosixSteps>(lock_wait);
}

namespace {

// Why new content cannot be given the name in the folder, or nothing when no
// file has it; `regular` tells whether a regular file has it.
std::optional<std::string> name_taken(int folder, const std::string& name, bool& regular) {
    struct stat info {};
    regular = false;
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return system_error("cannot look at it", errno);
    }
    regular = S_ISREG(info.st_mode);
    if (S_ISLNK(info.st_mode)) return "is a symbolic link; left alone";
    if (S_ISDIR(info.st_mode)) return "is a directory; left alone";
    if (!regular) return "is not a regular file; left alone";
    return "exists already; left alone";
}

WriteResult refused(std::string why, bool exists) {
    WriteResult result;
    result.failure = exists ? WriteResult::Failure::exists : WriteResult::Failure::left_unchanged;
    result.error = std::move(why);
    return result;
}

// Creating a name in a folder, complete or not at all: a file of that name,
// there before or come meanwhile, is never replaced, and a run that dies on
// the way leaves nothing under that name (the temporary file has none until
// it is complete, where the system allows).
class PosixCreateSteps final : public CreateSteps {
public:
    // `folder` stays the caller's, open until `discard`.
    PosixCreateSteps(int folder, std::string name) : folder_(folder), name_(std::move(name)) {}

    std::optional<std::string> name_taken(bool& regular) override {
        return bigsub::name_taken(folder_, name_, regular);
    }

    std::string create_temporary() override {
        remove_stale_temporaries(folder_);
#ifdef O_TMPFILE
        if (::access("/proc/self/fd", X_OK) == 0) {
            file_.reset(::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
            if (file_.valid()) return {};
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
                return system_error("cannot create", errno);
            }
        }
#endif
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string candidate = temporary_name();
            file_.reset(::openat(folder_, candidate.c_str(),
                                 O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666));
            if (file_.valid()) {
                temporary_ = std::move(candidate);
                return {};
            }
            if (errno != EEXIST) break;
        }
        return system_error("cannot create", errno);
    }

    std::string write(std::string_view bytes) override {
        return write_all(file_.get(), bytes);
    }

    std::string flush() override {
        if (::fsync(file_.get()) != 0) return system_error("cannot write", errno);
        return {};
    }

    std::string give_name(bool& taken) override {
        int named = -1;
        if (temporary_.empty()) {
            const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
            named = ::linkat(AT_FDCWD, self.c_str(), folder_, name_.c_str(), AT_SYMLINK_FOLLOW);
        } else {
            if (const int closed = file_.close(); closed != 0) {
                return system_error("cannot write", closed);
            }
            named =
                ::renameat2(folder_, temporary_.c_str(), folder_, name_.c_str(), RENAME_NOREPLACE);
            if (named == 0) {
                temporary_.clear();
            } else if (errno == EINVAL || errno == ENOSYS) {
                // A file system that cannot rename without replacing: a new
                // link never replaces either, and the temporary name then goes.
                named = ::linkat(folder_, temporary_.c_str(), folder_, name_.c_str(), 0);
            }
        }
        if (named != 0) {
            taken = errno == EEXIST;
            return system_error("cannot create", errno);
        }
        return {};
    }

    std::string sync_folder() override {
        return sync_folder_of(folder_, "created");
    }

    void discard() override {
        file_.reset();
        if (!temporary_.empty()) (void)::unlinkat(folder_, temporary_.c_str(), 0);
        temporary_.clear();
    }

private:
    int folder_;
    std::string name_;
    Fd file_;
    std::string temporary_;  // the temporary file's name, while it has one
};

// A create's steps with the folder they hold open.
class OwnFolderCreateSteps final : public CreateSteps {
public:
    OwnFolderCreateSteps(Fd folder, std::string name)
        : folder_(std::move(folder)), steps_(folder_.get(), std::move(name)) {}
    std::optional<std::string> name_taken(bool& regular) override {
        return steps_.name_taken(regular);
    }
    std::string create_temporary() override { return steps_.create_temporary(); }
    std::string write(std::string_view bytes) override { return steps_.write(bytes); }
    std::string flush() override { return steps_.flush(); }
    std::string give_name(bool& taken) override { return steps_.give_name(taken); }
    std::string sync_folder() override { return steps_.sync_folder(); }
    void discard() override { steps_.discard(); }

private:
    Fd folder_;
    PosixCreateSteps steps_;
};

WriteResult create_in(int folder, const std::string& name, const ContentSource& content) {
    PosixCreateSteps steps(folder, name);
    return create_file(steps, content);
}

}  // namespace

WriteResult create_new_file(std::string_view path_view, const ContentSource& content) {
    if (path_view.empty()) return refused("no file name", false);
    const std::string path(path_view);
    const auto slash = path.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return refused("is a directory", false);
    const Fd folder(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) return refused(system_error("cannot create", errno), false);
    return create_in(folder.get(), name, content);
}

WriteResult write_beside(const FileOrigin& origin, std::string_view name_view, bool replace,
                         const ContentSource& content) {
    if (origin.empty()) return refused("no file was read", false);
    const std::string name(name_view);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        return refused("not a file name", false);
    }
    const int folder = origin.named_in();
    bool regular = false;
    const auto why = name_taken(folder, name, regular);
    if (!why) return create_in(folder, name, content);
    if (!replace || !regular) return refused(*why, regular);
    // Opened without following a link, to take what is there now as the file
    // that was read; the safe replace then checks it again before its rename.
    const Fd existing(
        ::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (!existing.valid() || ::fstat(existing.get(), &info) != 0) {
        if (errno == ELOOP) return refused("is a symbolic link; left alone", false);
        return refused(system_error("cannot open", errno), false);
    }
    if (!S_ISREG(info.st_mode)) return refused("is not a regular file; left alone", false);
    const int own_folder = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (own_folder < 0) return refused(system_error("cannot open its folder", errno), false);
    const FileOrigin target(own_folder, name, identity_of(info));
    return replace_file(target, content);
}

std::unique_ptr<CreateSteps> system_create_steps(const FileOrigin& origin, std::string_view name) {
    Fd folder(origin.empty() ? -1 : ::fcntl(origin.named_in(), F_DUPFD_CLOEXEC, 0));
    return std::make_unique<OwnFolderCreateSteps>(std::move(folder), std::string(name));
}

ReadResult read_beside(const FileOrigin& origin, std::string_view name) {
    if (origin.empty() || name.empty() || name.find('/') != std::string_view::npos) {
        ReadResult result;
        result.error = "not a file name";
        return result;
    }
    return read_file_at(origin.named_in(), std::string(name), nullptr);
}

ReadResult read_whole_file(std::string_view path_view) {
    if (path_view.empty()) {
        ReadResult result;
        result.error = "no file name";
        return result;
    }
    return read_file_at(AT_FDCWD, std::string(path_view), nullptr);
}

namespace {

// Opens PATH below BASE as a file to convert: a regular file, and the one
// the walk listed when EXPECTED names it. Empty when it is, else why not.
std::string open_regular(int base, std::string path, const FileIdentity* expected, Fd& folder,
                         Fd& named_in, std::string& name, Fd& file, struct stat& info) {
    std::string error = open_resolved(base, std::move(path), folder, named_in, name, file);
    if (!error.empty()) return error;
    if (::fstat(file.get(), &info) != 0) return system_error("cannot read", errno);
    if (expected != nullptr && (static_cast<std::uint64_t>(info.st_dev) != expected->device ||
                                static_cast<std::uint64_t>(info.st_ino) != expected->index)) {
        return "is no longer the file that was listed; left unchanged";
    }
    if (S_ISDIR(info.st_mode)) return "is a directory";
    if (!S_ISREG(info.st_mode)) return "is not a regular file";
    return {};
}

}  // namespace

ReadResult read_file_at(int base, std::string path, const FileIdentity* expected) {
    ReadResult result;
    Fd folder, named_in, file;
    std::string name;
    struct stat info {};
    result.error =
        open_regular(base, std::move(path), expected, folder, named_in, name, file, info);
    if (!result.error.empty()) return result;
    if (static_cast<std::uint64_t>(info.st_size) > kLargestFile) {
        result.error = "is larger than 2 GiB";
        return result;
    }
    (void)::fcntl(file.get(), F_SETFL, 0);  // a regular file: blocking reads from here
    const auto size = static_cast<std::size_t>(info.st_size);
    result.bytes.reserve(size);
    advise_huge_pages(result.bytes.data(), result.bytes.capacity());
    result.bytes.resize(size);
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = ::read(file.get(), result.bytes.data() + filled, size - filled);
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
    result.origin =
        FileOrigin(folder.release(), std::move(name), identity_of(info), named_in.release());
    result.ok = true;
    return result;
}

OpenedFile::OpenedFile(OpenedFile&& other) noexcept
    : ok(other.ok),
      error(std::move(other.error)),
      origin(std::move(other.origin)),
      size(other.size),
      handle(std::exchange(other.handle, -1)) {}

OpenedFile& OpenedFile::operator=(OpenedFile&& other) noexcept {
    if (this != &other) {
        if (handle >= 0) ::close(handle);
        ok = other.ok;
        error = std::move(other.error);
        origin = std::move(other.origin);
        size = other.size;
        handle = std::exchange(other.handle, -1);
    }
    return *this;
}

OpenedFile::~OpenedFile() {
    if (handle >= 0) ::close(handle);
}

std::int64_t OpenedFile::read_at(std::int64_t offset, char* data, std::size_t count) {
    for (;;) {
        const ssize_t got = ::pread(handle, data, count, static_cast<off_t>(offset));
        if (got >= 0) return got;
        if (errno != EINTR) return -1;
    }
}

std::int64_t OpenedFile::free_space() const {
    struct statvfs info {};
    if (origin.folder() < 0 || ::fstatvfs(origin.folder(), &info) != 0) return -1;
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

OpenedFile open_file(std::string_view path_view) {
    if (path_view.empty()) {
        OpenedFile result;
        result.error = "no file name";
        return result;
    }
    return open_file_at(AT_FDCWD, std::string(path_view), nullptr);
}

OpenedFile open_file_at(int base, std::string path, const FileIdentity* expected) {
    OpenedFile result;
    Fd folder, named_in, file;
    std::string name;
    struct stat info {};
    result.error =
        open_regular(base, std::move(path), expected, folder, named_in, name, file, info);
    if (!result.error.empty()) return result;
    (void)::fcntl(file.get(), F_SETFL, 0);  // a regular file: blocking reads from here
    result.size = static_cast<std::int64_t>(info.st_size);
    result.origin =
        FileOrigin(folder.release(), std::move(name), identity_of(info), named_in.release());
    result.handle = file.release();
    result.ok = true;
    return result;
}

}  // namespace bigsub
