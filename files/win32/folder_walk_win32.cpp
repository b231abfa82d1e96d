#include <windows.h>
#include <io.h>

#include <algorithm>
#include <cstdio>

#include "files/folder_walk.h"
#include "files/win32/win32_names.h"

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

void walk(const std::string& path, std::span<const std::string_view> extensions,
          std::vector<FoundFile>& found) {
    // Names in UTF-16, carried on in UTF-8 as every name of the program.
    WIN32_FIND_DATAW data;
    const HANDLE search = FindFirstFileExW(system_path(joined(path, "*")).c_str(), FindExInfoBasic,
                                           &data, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        found.push_back({path, why("cannot read the folder", GetLastError())});
        return;
    }
    std::vector<WIN32_FIND_DATAW> entries;
    do {
        const std::wstring_view name = data.cFileName;
        if (name != L"." && name != L"..") entries.push_back(data);
    } while (FindNextFileW(search, &data) != 0);
    const DWORD ended = GetLastError();
    FindClose(search);
    if (ended != ERROR_NO_MORE_FILES) found.push_back({path, why("cannot read the folder", ended)});
    for (const WIN32_FIND_DATAW& entry : entries) {
        const std::string name = narrow(entry.cFileName);
        const bool folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool link = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (folder) {
            // A junction or folder link is never entered: it may lead out
            // of the tree or around a loop.
            if (!link) walk(joined(path, name), extensions, found);
        } else if (has_extension(name, extensions)) {
            found.push_back({joined(path, name), {}});
        }
    }
}

}  // namespace

std::vector<FoundFile> find_files_below(std::string_view root,
                                        std::span<const std::string_view> extensions) {
    std::vector<FoundFile> found;
    const std::string path(root);
    const DWORD attributes = GetFileAttributesW(system_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        found.push_back({path, why("cannot open the folder", GetLastError())});
        return found;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        found.push_back({path, {}});  // a file given among the folders is taken as it is
        return found;
    }
    walk(path, extensions, found);
    std::sort(found.begin(), found.end(),
              [](const FoundFile& a, const FoundFile& b) { return a.path < b.path; });
    return found;
}

bool standard_error_is_terminal() noexcept {
    return _isatty(_fileno(stderr)) != 0;
}

}  // namespace bigsub
