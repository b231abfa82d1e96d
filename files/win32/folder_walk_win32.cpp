// The folder walk with the wide find calls: an explicit stack of folders,
// never a call per level. Under Wine, which shows a Unix link as what it
// leads to and a pipe or device as a file, each name is also looked at from
// the Unix side, so that they are passed over as on Linux.
#include <windows.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "files/folder_walk.h"
#include "files/win32/win32_names.h"
#include "files/win32/wine_unix.h"

namespace bigsub {
namespace {

std::string why(std::string_view what, DWORD error) {
    char text[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                   text, sizeof text, nullptr);
    std::string message(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return std::string(what) + ": " +
           (message.empty() ? "error " + std::to_string(error) : message);
}

std::string joined(const std::string& folder, std::string_view name) {
    return folder.ends_with('\\') || folder.ends_with('/') ? folder + std::string(name)
                                                           : folder + "\\" + std::string(name);
}

constexpr std::uint32_t kNowhere = 0xFFFFFFFF;

// What the Unix side says a name is, under Wine on Linux; nothing elsewhere.
std::optional<std::uint32_t> unix_mode(const std::string& path, bool follow) {
    if (!wine_unix::available()) return std::nullopt;
    return wine_unix::mode_of(wine_unix::unix_path(system_path(path)), follow);
}

}  // namespace

class WalkedTree {
public:
    explicit WalkedTree(std::string root) { folders_.push_back({kNowhere, std::move(root)}); }

    std::uint32_t add(std::uint32_t parent, std::string name) {
        folders_.push_back({parent, std::move(name)});
        return static_cast<std::uint32_t>(folders_.size() - 1);
    }

    std::string path(std::uint32_t folder) const {
        std::vector<std::uint32_t> chain;
        for (std::uint32_t at = folder; at != 0; at = folders_[at].parent) chain.push_back(at);
        std::string path = folders_[0].name;
        for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
            path = joined(path, folders_[*at].name);
        }
        return path;
    }

private:
    struct Folder {
        std::uint32_t parent;
        std::string name;
    };
    std::vector<Folder> folders_;
};

std::string FoundFile::path() const {
    if (!tree) return given;
    const std::string folder_path = tree->path(folder);
    return name.empty() ? folder_path : joined(folder_path, name);
}

namespace {

struct Entry {
    std::string key;  // the name, and a folder's with its separator: the order of the paths
    std::string name;
    bool folder = false;
};

struct Listing {
    std::uint32_t folder = 0;
    std::vector<Entry> entries;
    std::size_t next = 0;
};

// The entries of a folder that the walk goes on with: folders that are no
// links, and files with the extension that are regular files or links to one.
std::string list(const std::string& path, std::span<const std::string_view> extensions,
                 std::vector<Entry>& entries) {
    // Names in UTF-16, carried on in UTF-8 as every name of the program.
    WIN32_FIND_DATAW data;
    const HANDLE search = FindFirstFileExW(system_path(joined(path, "*")).c_str(), FindExInfoBasic,
                                           &data, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return why("cannot read the folder", GetLastError());
    do {
        const std::wstring_view wide = data.cFileName;
        if (wide == L"." || wide == L"..") continue;
        Entry entry;
        entry.name = narrow(wide);
        entry.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // A junction or folder link is never entered: it may lead out of the
        // tree or around a loop.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && entry.folder) continue;
        const std::string full = joined(path, entry.name);
        if (entry.folder) {
            if (const auto mode = unix_mode(full, false); mode && !wine_unix::is_folder(*mode)) {
                continue;
            }
        } else {
            if (!has_extension(entry.name, extensions)) continue;
            // Pipes, devices and sockets (and links to them) are passed over
            // without being opened.
            if (const auto mode = unix_mode(full, true); mode && !wine_unix::is_regular(*mode)) {
                continue;
            }
        }
        entry.key = entry.folder ? entry.name + '\\' : entry.name;
        entries.push_back(std::move(entry));
    } while (FindNextFileW(search, &data) != 0);
    const DWORD ended = GetLastError();
    FindClose(search);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.key < b.key; });
    if (ended != ERROR_NO_MORE_FILES) return why("cannot read the folder", ended);
    return {};
}

}  // namespace

std::vector<FoundFile> find_files_below(std::string_view root,
                                        std::span<const std::string_view> extensions) {
    std::vector<FoundFile> found;
    const std::string path(root);
    const DWORD attributes = GetFileAttributesW(system_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        FoundFile entry;
        entry.given = path;
        // A file given among the folders is taken as it is.
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            entry.error = why("cannot open the folder", GetLastError());
        }
        found.push_back(std::move(entry));
        return found;
    }
    const auto tree = std::make_shared<WalkedTree>(path);
    const auto failed = [&](std::uint32_t folder, std::string error) {
        FoundFile entry;
        entry.error = std::move(error);
        entry.tree = tree;
        entry.folder = folder;
        found.push_back(std::move(entry));
    };
    std::vector<Listing> open;
    open.push_back({0, {}, 0});
    if (std::string error = list(path, extensions, open.back().entries); !error.empty()) {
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
            found.push_back(std::move(file));
            continue;
        }
        const std::uint32_t folder = tree->add(parent, std::move(entry.name));
        Listing below{folder, {}, 0};
        if (std::string error = list(tree->path(folder), extensions, below.entries);
            !error.empty()) {
            failed(folder, std::move(error));
        }
        open.push_back(std::move(below));
    }
    return found;
}

ReadResult read_found_file(const FoundFile& file) {
    return read_whole_file(file.tree ? file.path() : file.given);
}

bool standard_error_is_terminal() noexcept {
    return _isatty(_fileno(stderr)) != 0;
}

}  // namespace bigsub
