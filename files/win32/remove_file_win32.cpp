#include <windows.h>

#include <string>

#include "files/remove_file.h"
#include "files/win32/win32_names.h"

namespace bigsub {

WriteResult remove_read_file(const FileOrigin& origin, const std::function<void()>& meanwhile) {
    WriteResult result;
    if (origin.empty()) {
        result.error = "was not read from a file";
        return result;
    }
    // Opened as itself (a link is not followed), so that the file checked
    // is the file removed.
    const HANDLE file =
        CreateFileW(system_path(origin.name()).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        result.failure = WriteResult::Failure::changed_since_read;
        result.error = "cannot open to remove (error " + std::to_string(GetLastError()) + ")";
        return result;
    }
    BY_HANDLE_FILE_INFORMATION info;
    bool same = false;
    if (GetFileInformationByHandle(file, &info) != 0) {
        FileIdentity now;
        now.device = info.dwVolumeSerialNumber;
        now.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        now.size = static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
        now.modified = static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
            info.ftLastWriteTime.dwLowDateTime);
        FILE_BASIC_INFO basic{};
        if (GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) != 0) {
            now.changed = basic.ChangeTime.QuadPart;
        }
        same = now.same_file_unchanged(origin.identity());
    }
    if (!same) {
        CloseHandle(file);
        result.failure = WriteResult::Failure::changed_since_read;
        result.error = "changed since it was read; left unchanged";
        return result;
    }
    if (meanwhile) meanwhile();
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    const bool removed = SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                                    sizeof disposition) != 0;
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!removed) {
        result.error = "cannot remove (error " + std::to_string(error) + ")";
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace bigsub
