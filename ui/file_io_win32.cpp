// Whole-file reading and safe replacing with the ANSI file calls: paths are
// bytes in the system's code page, like every other text of the program.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "ui/buffered_writer.h"
#include "ui/file_io.h"

namespace bigsub {
namespace {

// A few words on why, in English, whatever the system's language.
std::string system_error(const char* what, DWORD error) {
    const char* reason = nullptr;
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
            reason = "no such file";
            break;
        case ERROR_PATH_NOT_FOUND:
            reason = "no such folder";
            break;
        case ERROR_ACCESS_DENIED:
            reason = "access denied";
            break;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            reason = "the file is in use";
            break;
        case ERROR_WRITE_PROTECT:
            reason = "the disk is write-protected";
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            reason = "the disk is full";
            break;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
            reason = "not a valid file name";
            break;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            reason = "not enough memory";
            break;
        default:
            break;
    }
    std::string text = std::string(what) + ": ";
    if (reason != nullptr) return text + reason;
    return text + "system error " + std::to_string(error);
}

class Handle {
public:
    explicit Handle(HANDLE handle) noexcept : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { close(); }
    HANDLE get() const noexcept { return handle_; }
    bool valid() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }
    void reset(HANDLE handle) noexcept {
        close();
        handle_ = handle;
    }
    bool close() noexcept {
        if (!valid()) return true;
        const bool closed = CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

// Writes all of a piece, giving 0 or the error of the failure; one call
// takes at most a DWORD's worth, so big pieces go in chunks.
DWORD write_all(HANDLE file, std::string_view bytes) {
    constexpr std::size_t kLargestWrite = 64 * 1024 * 1024;
    while (!bytes.empty()) {
        const auto chunk = static_cast<DWORD>(std::min(bytes.size(), kLargestWrite));
        DWORD written = 0;
        if (WriteFile(file, bytes.data(), chunk, &written, nullptr) == 0) return GetLastError();
        if (written == 0) return ERROR_WRITE_FAULT;
        bytes.remove_prefix(written);
    }
    return 0;
}

std::string directory_of(const std::string& path) {
    const auto slash = path.find_last_of("\\/");
    if (slash == std::string::npos) {
        // "C:name" is relative to the drive's current folder.
        if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2) + ".";
        return ".";
    }
    if (slash == 0 || (slash == 2 && path[1] == ':')) return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

// A hidden file beside the target that takes the new content; removed again
// unless it was moved over the target.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        handle_.close();
        if (!path_.empty()) {
            SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(path_.c_str());
        }
    }

    bool create(const std::string& directory, DWORD& error) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string path = directory + "\\~bigsub-" + std::to_string(GetCurrentProcessId()) +
                               "-" + std::to_string(GetTickCount()) + "-" +
                               std::to_string(attempt) + ".tmp";
            const HANDLE handle = CreateFileA(
                path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_WRITE_THROUGH,
                nullptr);
            if (handle != INVALID_HANDLE_VALUE) {
                handle_.reset(handle);
                path_ = std::move(path);
                return true;
            }
            error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
        }
        return false;
    }

    HANDLE get() const noexcept { return handle_.get(); }
    const std::string& path() const noexcept { return path_; }
    bool close() noexcept { return handle_.close(); }
    // The file now stands under the target's name: nothing to remove.
    void release() noexcept { path_.clear(); }

private:
    Handle handle_{INVALID_HANDLE_VALUE};
    std::string path_;
};

}  // namespace

ReadResult read_whole_file(std::string_view path_view) {
    ReadResult result;
    if (path_view.empty()) {
        result.error = "no file name";
        return result;
    }
    const std::string path(path_view);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        result.error = "is a directory";
        return result;
    }
    // Others may go on reading the file meanwhile, but nobody may write it.
    Handle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) {
        result.error = system_error("cannot open", GetLastError());
        return result;
    }
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        result.error = "is not a regular file";
        return result;
    }
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file.get(), &size) == 0) {
        result.error = system_error("cannot read", GetLastError());
        return result;
    }
    if (size.QuadPart > std::numeric_limits<std::int32_t>::max()) {
        result.error = "is larger than 2 GiB";
        return result;
    }
    const auto length = static_cast<std::size_t>(size.QuadPart);
    result.bytes.resize(length);
    std::size_t filled = 0;
    while (filled < length) {
        DWORD got = 0;
        if (ReadFile(file.get(), result.bytes.data() + filled, static_cast<DWORD>(length - filled),
                     &got, nullptr) == 0) {
            const DWORD error = GetLastError();
            result.bytes.clear();
            result.error = system_error("cannot read", error);
            return result;
        }
        if (got == 0) break;  // the file shrank meanwhile: keep what arrived
        filled += got;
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
    const std::string target(path_view);
    const DWORD attributes = GetFileAttributesA(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        result.error = system_error("cannot write", GetLastError());
        return result;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        result.error = "is a directory";
        return result;
    }
    // Replacing would succeed on a read-only file; its owner meant it not to.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        result.error = "is read-only";
        return result;
    }
    {
        // Opened alone for writing, and closed at once: fails while anyone
        // else has the file open, and where we may not write it.
        Handle probe(CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!probe.valid()) {
            result.error = system_error("cannot write", GetLastError());
            return result;
        }
        if (GetFileType(probe.get()) != FILE_TYPE_DISK) {
            result.error = "is not a regular file";
            return result;
        }
    }

    const std::string directory = directory_of(target);
    TemporaryFile temporary;
    DWORD error = 0;
    if (!temporary.create(directory, error)) {
        result.error =
            system_error(("cannot create a temporary file in " + directory).c_str(), error);
        return result;
    }
    BufferedWriter writer(
        [file = temporary.get()](std::string_view bytes) { return write_all(file, bytes); });
    const bool complete = content([&writer](std::string_view piece) { writer.put(piece); });
    error = writer.finish();
    if (error == 0 && !complete) error = ERROR_WRITE_FAULT;
    if (error == 0 && FlushFileBuffers(temporary.get()) == 0) error = GetLastError();
    if (error == 0 && !temporary.close()) error = GetLastError();
    if (error != 0) {
        result.error = system_error("cannot write", error);
        return result;
    }
    // The temporary file takes the target's attributes before it takes its
    // place, so that the replaced file looks as it did.
    if (SetFileAttributesA(temporary.path().c_str(),
                           attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes) == 0) {
        result.error = system_error("cannot write", GetLastError());
        return result;
    }
    if (ReplaceFileA(target.c_str(), temporary.path().c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) == 0 &&
        MoveFileExA(temporary.path().c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        result.error = system_error("cannot replace the file", GetLastError());
        return result;
    }
    temporary.release();
    result.ok = true;
    return result;
}

}  // namespace bigsub
