#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "files/folder_walk.h"

namespace bigsub {
namespace {

std::string why(std::string_view what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

std::string joined(const std::string& folder, std::string_view name) {
    return folder.ends_with('/') ? folder + std::string(name) : folder + "/" + std::string(name);
}

class Walk {
public:
    Walk(std::span<const std::string_view> extensions, std::vector<FoundFile>& found)
        : extensions_(extensions), found_(found) {}

    // Reads the folder open at `fd` (taken over) and everything below it.
    void folder(int fd, const std::string& path) {
        struct stat info;
        if (fstat(fd, &info) != 0 || !seen_.insert({info.st_dev, info.st_ino}).second) {
            close(fd);
            return;  // a folder met twice (a bind mount): its files are listed once
        }
        DIR* dir = fdopendir(fd);
        if (dir == nullptr) {
            found_.push_back({path, why("cannot read the folder", errno)});
            close(fd);
            return;
        }
        std::vector<std::string> names;
        errno = 0;
        while (const dirent* entry = readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
        if (errno != 0) found_.push_back({path, why("cannot read the folder", errno)});
        for (const std::string& name : names) entry(dirfd(dir), path, name);
        closedir(dir);
    }

private:
    void entry(int parent, const std::string& folder_path, const std::string& name) {
        const std::string path = joined(folder_path, name);
        struct stat info;
        if (fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (has_extension(name, extensions_))
                found_.push_back({path, why("cannot see", errno)});
            return;
        }
        if (S_ISDIR(info.st_mode)) {
            // O_NOFOLLOW: a link put in its place meanwhile is not entered.
            const int fd = openat(parent, name.c_str(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                found_.push_back({path, why("cannot open the folder", errno)});
                return;
            }
            folder(fd, path);
            return;
        }
        if (!has_extension(name, extensions_)) return;
        if (S_ISREG(info.st_mode)) {
            found_.push_back({path, {}});
        } else if (S_ISLNK(info.st_mode)) {
            // A link to a file is converted through the link; a link to a
            // folder is never followed, a link to a pipe or device never opened.
            struct stat target;
            if (fstatat(parent, name.c_str(), &target, 0) == 0 && S_ISREG(target.st_mode)) {
                found_.push_back({path, {}});
            }
        }
        // Pipes, devices and sockets are passed over without being opened.
    }

    std::span<const std::string_view> extensions_;
    std::vector<FoundFile>& found_;
    std::set<std::pair<dev_t, ino_t>> seen_;
};

}  // namespace

std::vector<FoundFile> find_files_below(std::string_view root,
                                        std::span<const std::string_view> extensions) {
    std::vector<FoundFile> found;
    const std::string path(root);
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat info;
        if (error == ENOTDIR && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            found.push_back({path, {}});  // a file given among the folders is taken as it is
        } else if (error == ENOTDIR) {
            found.push_back({path, "is neither a folder nor a regular file"});
        } else {
            found.push_back({path, why("cannot open the folder", error)});
        }
        return found;
    }
    Walk(extensions, found).folder(fd, path);
    std::sort(found.begin(), found.end(),
              [](const FoundFile& a, const FoundFile& b) { return a.path < b.path; });
    return found;
}

bool standard_error_is_terminal() noexcept {
    return isatty(STDERR_FILENO) == 1;
}

}  // namespace bigsub
