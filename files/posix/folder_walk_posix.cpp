// The folder walk with the POSIX calls. One folder is open at a time, the
// cursor: it goes down by a name, opened without following a link, and up
// by "..", and each step checks that it reached the folder the listing saw.
// A tree as deep as the system allows takes no more descriptors or stack
// than a flat one.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "files/folder_walk.h"
#include "files/posix/posix_files.h"

namespace bigsub {
namespace {

std::string why(std::string_view what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

std::string joined(const std::string& folder, std::string_view name) {
    return folder.ends_with('/') ? folder + std::string(name) : folder + "/" + std::string(name);
}

constexpr std::uint32_t kNowhere = 0xFFFFFFFF;
constexpr int kStep = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

class WalkedTree {
public:
    explicit WalkedTree(std::string root) : root_(std::move(root)) {}
    ~WalkedTree() {
        if (cursor_ >= 0) ::close(cursor_);
    }
    WalkedTree(const WalkedTree&) = delete;
    WalkedTree& operator=(const WalkedTree&) = delete;

    struct Folder {
        std::uint32_t parent = kNowhere;
        std::uint32_t depth = 0;
        std::string name;
        dev_t device = 0;
        ino_t inode = 0;
    };

    std::uint32_t add(std::uint32_t parent, std::string name, const struct stat& info) {
        const std::uint32_t depth = parent == kNowhere ? 0 : folders_[parent].depth + 1;
        folders_.push_back({parent, depth, std::move(name), info.st_dev, info.st_ino});
        return static_cast<std::uint32_t>(folders_.size() - 1);
    }

    std::string path(std::uint32_t folder) const {
        std::vector<std::uint32_t> chain;
        for (std::uint32_t at = folder; at != 0; at = folders_[at].parent) chain.push_back(at);
        std::string path = root_;
        for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
            path = joined(path, folders_[*at].name);
        }
        return path;
    }

    // A descriptor of the folder, as the listing saw it (the caller closes
    // it), or -1 with why not.
    int open(std::uint32_t folder, std::string& error) {
        const std::lock_guard<std::mutex> hold(lock_);
        if (!move_to(folder, error)) {
            // The cursor's own folder may have moved: once more from the root.
            error.clear();
            if (!move_to(folder, error, true)) return -1;
        }
        // A cursor that did not just come down to it by its name checks that
        // the folder still stands there: one swapped for a link, or moved,
        // is no longer the tree's.
        if (!came_down_ && !still_named(folder)) {
            place(-1, kNowhere);
            moved(folder, error);
            return -1;
        }
        const int copy = ::fcntl(cursor_, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) error = why("cannot open its folder", errno);
        return copy;
    }

private:
    bool same(const Folder& folder, int fd) const {
        struct stat info {};
        return ::fstat(fd, &info) == 0 && info.st_dev == folder.device &&
               info.st_ino == folder.inode;
    }

    bool still_named(std::uint32_t folder) const {
        if (folder == 0) return true;
        const Folder& own = folders_[folder];
        const int parent = ::openat(cursor_, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat info {};
        const bool named = parent >= 0 && same(folders_[own.parent], parent) &&
                           ::fstatat(parent, own.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                           info.st_dev == own.device && info.st_ino == own.inode;
        if (parent >= 0) ::close(parent);
        return named;
    }

    void place(int fd, std::uint32_t at) {
        if (cursor_ >= 0) ::close(cursor_);
        cursor_ = fd;
        at_ = at;
    }

    bool moved(std::uint32_t folder, std::string& error) {
        error = path(folder) + " was moved or replaced since it was listed; left unchanged";
        return false;
    }

    bool move_to(std::uint32_t target, std::string& error, bool from_root = false) {
        came_down_ = false;
        if (from_root || cursor_ < 0) {
            // The root as it was given, links and all, but the same folder.
            const int fd = ::open(root_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) {
                place(-1, kNowhere);
                error = why("cannot open " + root_, errno);
                return false;
            }
            place(fd, 0);
            if (!same(folders_[0], fd)) {
                place(-1, kNowhere);
                return moved(0, error);
            }
        }
        // Up to the nearest folder that holds both, then down to the target.
        std::uint32_t up = at_, down = target;
        std::vector<std::uint32_t> descent;
        while (folders_[up].depth > folders_[down].depth) up = folders_[up].parent;
        while (folders_[down].depth > folders_[up].depth) {
            descent.push_back(down);
            down = folders_[down].parent;
        }
        while (up != down) {
            up = folders_[up].parent;
            descent.push_back(down);
            down = folders_[down].parent;
        }
        while (at_ != up) {
            const std::uint32_t parent = folders_[at_].parent;
            const int fd = ::openat(cursor_, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0 || !same(folders_[parent], fd)) {
                if (fd >= 0) ::close(fd);
                return moved(at_, error);
            }
            place(fd, parent);
        }
        for (auto next = descent.rbegin(); next != descent.rend(); ++next) {
            const int fd = ::openat(cursor_, folders_[*next].name.c_str(), kStep);
            if (fd < 0 && errno != ENOENT && errno != ENOTDIR && errno != ELOOP) {
                error = why("cannot open " + path(*next), errno);
                return false;
            }
            if (fd < 0 || !same(folders_[*next], fd)) {
                if (fd >= 0) ::close(fd);
                return moved(*next, error);
            }
            place(fd, *next);
            came_down_ = true;
        }
        return true;
    }

    std::string root_;
    std::vector<Folder> folders_;
    std::mutex lock_;
    int cursor_ = -1;
    std::uint32_t at_ = kNowhere;
    bool came_down_ = false;  // the last move ended with a step down by a name
};

std::string FoundFile::path() const {
    if (!tree) return given;
    const std::string folder_path = tree->path(folder);
    return name.empty() ? folder_path : joined(folder_path, name);
}

namespace {

struct Entry {
    std::string key;  // the name, and a folder's with its '/': the order of the paths
    std::string name;
    bool folder = false;
    struct stat info {};
};

struct Listing {
    std::uint32_t folder = 0;
    std::vector<Entry> entries;
    std::size_t next = 0;
};

// The entries of the folder open at `fd` (taken over) that the walk goes on
// with: folders, and regular files or links to one with the extension.
std::string list(int fd, std::span<const std::string_view> extensions,
                 std::vector<Entry>& entries) {
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const int error = errno;
        ::close(fd);
        return why("cannot read the folder", error);
    }
    std::string error;
    errno = 0;
    while (const dirent* found = ::readdir(dir)) {
        const std::string_view name = found->d_name;
        if (name == "." || name == "..") continue;
        Entry entry;
        entry.name = name;
        if (::fstatat(::dirfd(dir), found->d_name, &entry.info, AT_SYMLINK_NOFOLLOW) != 0) {
            errno = 0;
            continue;  // gone meanwhile
        }
        entry.folder = S_ISDIR(entry.info.st_mode);
        if (!entry.folder) {
            if (!has_extension(name, extensions)) continue;
            // A link to a file is converted through the link; a link to a
            // folder is never followed, a link to a pipe or device never
            // opened. Pipes, devices and sockets are passed over.
            if (S_ISLNK(entry.info.st_mode) &&
                ::fstatat(::dirfd(dir), found->d_name, &entry.info, 0) != 0) {
                errno = 0;
                continue;
            }
            if (!S_ISREG(entry.info.st_mode)) continue;
        }
        entry.key = entry.folder ? entry.name + '/' : entry.name;
        entries.push_back(std::move(entry));
        errno = 0;
    }
    if (errno != 0) error = why("cannot read the folder", errno);
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.key < b.key; });
    return error;
}

}  // namespace

std::vector<FoundFile> find_files_below(std::string_view root,
                                        std::span<const std::string_view> extensions) {
    std::vector<FoundFile> found;
    const std::string path(root);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        FoundFile entry;
        entry.given = path;
        if (error == ENOTDIR && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            // a file given among the folders is taken as it is
        } else if (error == ENOTDIR) {
            entry.error = "is neither a folder nor a regular file";
        } else {
            entry.error = why("cannot open the folder", error);
        }
        found.push_back(std::move(entry));
        return found;
    }
    const auto tree = std::make_shared<WalkedTree>(path);
    tree->add(kNowhere, {}, info);
    // A folder met twice (a bind mount) has its files listed once.
    std::set<std::pair<dev_t, ino_t>> seen{{info.st_dev, info.st_ino}};
    const auto failed = [&](std::uint32_t folder, std::string error) {
        FoundFile entry;
        entry.error = std::move(error);
        entry.tree = tree;
        entry.folder = folder;
        found.push_back(std::move(entry));
    };
    // The folders being listed, from the root down: a stack of their
    // remaining entries, never a call per level.
    std::vector<Listing> open;
    open.push_back({0, {}, 0});
    if (std::string error = list(fd, extensions, open.back().entries); !error.empty()) {
        failed(0, std::move(error));
    }
    while (!open.empty()) {
        Listing& listing = open.back();
        if (listing.next == listing.entries.size()) {
            open.pop_back();
            continue;
        }
        Entry entry = std::move(listing.entries[listing.next++]);
        const std::uint32_t parent = listing.folder;
        if (!entry.folder) {
            FoundFile file;
            file.tree = tree;
            file.folder = parent;
            file.name = std::move(entry.name);
            file.device = static_cast<std::uint64_t>(entry.info.st_dev);
            file.index = static_cast<std::uint64_t>(entry.info.st_ino);
            found.push_back(std::move(file));
            continue;
        }
        if (!seen.insert({entry.info.st_dev, entry.info.st_ino}).second) continue;
        const std::uint32_t folder = tree->add(parent, std::move(entry.name), entry.info);
        std::string error;
        const int at = tree->open(folder, error);
        const int readable =
            at < 0 ? -1 : ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
        if (at >= 0) {
            if (readable < 0) error = why("cannot open the folder", errno);
            ::close(at);
        }
        if (readable < 0) {
            failed(folder, std::move(error));
            continue;
        }
        Listing below{folder, {}, 0};
        error = list(readable, extensions, below.entries);
        if (!error.empty()) failed(folder, std::move(error));
        open.push_back(std::move(below));
    }
    return found;
}

ReadResult read_found_file(const FoundFile& file) {
    if (!file.tree) return read_whole_file(file.given);
    std::string error;
    const int folder = file.tree->open(file.folder, error);
    if (folder < 0) {
        ReadResult result;
        result.error = std::move(error);
        return result;
    }
    FileIdentity listed;
    listed.device = file.device;
    listed.index = file.index;
    ReadResult result = read_file_at(folder, file.name, &listed);
    ::close(folder);
    return result;
}

bool standard_error_is_terminal() noexcept {
    return isatty(STDERR_FILENO) == 1;
}

}  // namespace bigsub
