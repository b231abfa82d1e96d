// Whole-file reading and safe replacing with the wide (UTF-16) file calls.
// File names are UTF-8 in the program and reach the system unchanged: through
// the ANSI calls, Windows would map a name it cannot spell in the code page
// to a look-alike (Château to Chateau) and open another file. Full paths go
// with the \\?\ prefix, so that a path near or past MAX_PATH still works.

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "files/buffered_writer.h"
#include "files/create_steps.h"
#include "files/file_io.h"
#include "files/replace_steps.h"
#include "files/win32/win32_names.h"
#include "files/win32/wine_unix.h"

namespace bigsub {

FileOrigin::FileOrigin(FileOrigin&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)),
      name_(std::move(other.name_)),
      named_path_(std::move(other.named_path_)),
      identity_(other.identity_) {
    other.name_.clear();
}

FileOrigin& FileOrigin::operator=(FileOrigin&& other) noexcept {
    if (this != &other) {
        folder_ = std::exchange(other.folder_, -1);
        name_ = std::move(other.name_);
        named_path_ = std::move(other.named_path_);
        other.name_.clear();
        identity_ = other.identity_;
    }
    return *this;
}

FileOrigin::~FileOrigin() = default;

void use_binary_standard_streams() {
    (void)_setmode(_fileno(stdin), _O_BINARY);
    (void)_setmode(_fileno(stdout), _O_BINARY);
}

// UTF-8 to UTF-16; false for bytes that are not UTF-8.
bool widen(std::string_view utf8, std::wstring& wide) {
    wide.clear();
    if (utf8.empty()) return true;
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                           static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0) return false;
    wide.resize(static_cast<std::size_t>(length));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                               static_cast<int>(utf8.size()), wide.data(), length) == length;
}

std::string narrow(std::wstring_view wide, UINT code_page) {
    if (wide.empty()) return {};
    const DWORD flags = code_page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int length = WideCharToMultiByte(
        code_page, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(std::max(length, 0)), '\0');
    WideCharToMultiByte(code_page, flags, wide.data(), static_cast<int>(wide.size()), bytes.data(),
                        length, nullptr, nullptr);
    return bytes;
}

// A full path (UTF-8) as the wide calls take it.
std::wstring system_path(const std::string& path) {
    std::wstring wide;
    if (!widen(path, wide)) return {};  // the call then fails on the empty name
    if (wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\') return L"\\\\?\\" + wide;
    if (wide.starts_with(L"\\\\") && !wide.starts_with(L"\\\\?\\") &&
        !wide.starts_with(L"\\\\.\\")) {
        return L"\\\\?\\UNC\\" + wide.substr(2);
    }
    return wide;
}

namespace {

// A few words on why, in English, whatever the system's language.
std::string system_error(const std::string& what, DWORD error) {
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
    std::string text = what + ": ";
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

// Writes all of a piece, giving the empty text or why not; one call takes
// at most a DWORD's worth, so big pieces go in chunks.
std::string write_all(HANDLE file, std::string_view bytes) {
    constexpr std::size_t kLargestWrite = 64 * 1024 * 1024;
    while (!bytes.empty()) {
        const auto chunk = static_cast<DWORD>(std::min(bytes.size(), kLargestWrite));
        DWORD written = 0;
        if (WriteFile(file, bytes.data(), chunk, &written, nullptr) == 0) {
            return system_error("cannot write", GetLastError());
        }
        if (written == 0) return system_error("cannot write", ERROR_WRITE_FAULT);
        bytes.remove_prefix(written);
    }
    return {};
}

// The full path of a name, or why not.
std::string full_path_of(std::string_view name, std::string& full) {
    std::wstring given;
    if (!widen(name, given)) return "not a valid file name (not UTF-8)";
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFullPathNameW(given.c_str(), static_cast<DWORD>(path.size()), path.data(), nullptr);
        if (length == 0) return system_error("cannot open", GetLastError());
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(length);
    }
    full = narrow(path);
    return {};
}

std::string directory_of(const std::string& path) {
    const auto slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return ".";
    if (slash == 2 && path[1] == ':') return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

// The path of an open file with every link on the way resolved, without the
// \\?\ prefix; empty when the system cannot say.
std::string final_path_of(HANDLE file) {
    std::wstring path(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD length = GetFinalPathNameByHandleW(
            file, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            if (path.starts_with(L"\\\\?\\UNC\\")) return "\\\\" + narrow(path.substr(8));
            if (path.starts_with(L"\\\\?\\")) return narrow(path.substr(4));
            return narrow(path);
        }
        path.resize(length);
    }
    return {};
}

// A name in a folder, with one separator between them.
std::string in_folder(const std::string& directory, std::string_view name) {
    const bool separated =
        !directory.empty() && (directory.back() == '\\' || directory.back() == '/');
    return directory + (separated ? "" : "\\") + std::string(name);
}

std::uint64_t index_of(const BY_HANDLE_FILE_INFORMATION& info) {
    return (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info, HANDLE file) {
    FileIdentity identity;
    identity.device = info.dwVolumeSerialNumber;
    identity.index = index_of(info);
    identity.size = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    identity.modified = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
        info.ftLastWriteTime.dwLowDateTime);
    identity.mode = info.dwFileAttributes;
    // The change time, which no program can set back; where the system does
    // not give it, the other four must do.
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) != 0) {
        identity.changed = basic.ChangeTime.QuadPart;
    }
    return identity;
}

// Marks an open file to be deleted when it is closed, or no longer.
bool delete_on_close(HANDLE file, bool on) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = on ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

bool set_attributes(HANDLE file, DWORD attributes) {
    FILE_BASIC_INFO basic{};  // times of zero stay as they are
    basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != 0;
}

// A file's security descriptor: its owner and its access list.
bool security_of(HANDLE file, const std::string& path, SECURITY_INFORMATION what,
                 std::string& descriptor) {
    DWORD needed = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const BOOL got =
            file != nullptr
                ? GetKernelObjectSecurity(file, what, descriptor.data(),
                                          static_cast<DWORD>(descriptor.size()), &needed)
                : GetFileSecurityW(system_path(path).c_str(), what, descriptor.data(),
                                   static_cast<DWORD>(descriptor.size()), &needed);
        if (got != 0) return true;
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
        descriptor.assign(needed, '\0');
    }
    return false;
}

bool same_access_list(const std::string& one, const std::string& other) {
    BOOL present_one = FALSE, present_other = FALSE, defaulted = FALSE;
    PACL list_one = nullptr, list_other = nullptr;
    if (GetSecurityDescriptorDacl(const_cast<char*>(one.data()), &present_one, &list_one,
                                  &defaulted) == 0 ||
        GetSecurityDescriptorDacl(const_cast<char*>(other.data()), &present_other, &list_other,
                                  &defaulted) == 0) {
        return false;
    }
    if (!present_one || !present_other || list_one == nullptr || list_other == nullptr) {
        return present_one == present_other && list_one == list_other;
    }
    return list_one->AclSize == list_other->AclSize &&
           std::memcmp(list_one, list_other, list_one->AclSize) == 0;
}

bool under_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Windows' ReplaceFile keeps the replaced file's access list itself. Under
// Wine the replace is a rename, a new file gets its Unix mode from the
// umask, and the access list shows only the owner's and others' permission
// bits: not the group's, the set-id bits, the group or the extended
// attributes. On a Linux host the temporary file is given all of them from
// the Unix side, as the Linux programs do, or the file is refused when they
// cannot be kept (another user's file, a group the user is not in). On
// another host none of that can be checked, so every file is refused rather
// than handed back with other permissions. `original_unseen`: the file that
// was read is no longer at its name, for the check to report.
std::string keep_security(const FileOrigin& origin, HANDLE temporary,
                          const std::string& temporary_path, bool& original_unseen) {
    original_unseen = false;
    if (!under_wine()) return {};
    if (wine_unix::available()) {
        const std::string original = wine_unix::unix_path(system_path(origin.name()));
        const std::string copy = wine_unix::unix_path(system_path(temporary_path));
        BY_HANDLE_FILE_INFORMATION info{};
        if (original.empty() || copy.empty() || GetFileInformationByHandle(temporary, &info) == 0) {
            return "its permissions cannot be checked under Wine";
        }
        return wine_unix::keep_attributes(original, origin.identity().index, copy, index_of(info),
                                          original_unseen);
    }
    constexpr SECURITY_INFORMATION kWhat = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    std::string was, now;
    if (!security_of(nullptr, origin.name(), kWhat, was)) {
        // A file gone meanwhile is for the check to report.
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return {};
        return system_error("cannot read its security", error);
    }
    if (!security_of(temporary, {}, kWhat, now)) {
        return system_error("cannot read its security", GetLastError());
    }
    PSID owner_was = nullptr, owner_now = nullptr;
    BOOL defaulted = FALSE;
    if (GetSecurityDescriptorOwner(was.data(), &owner_was, &defaulted) == 0 ||
        GetSecurityDescriptorOwner(now.data(), &owner_now, &defaulted) == 0 ||
        owner_was == nullptr || owner_now == nullptr || EqualSid(owner_was, owner_now) == 0) {
        return "its owner (another user) cannot be kept under Wine";
    }
    if (!same_access_list(was, now)) return "its permissions cannot be kept under Wine";
    return "its permissions cannot be checked under Wine on this system";
}

// A short hidden name beside the target, of fixed length.
constexpr std::string_view kTemporaryPrefix = "~bigsub-";
constexpr std::string_view kTemporarySuffix = ".tmp";

std::string temporary_name() {
    // One sequence per thread: a run converts several files at once.
    thread_local std::minstd_rand random(GetCurrentProcessId() ^ GetTickCount() ^
                                         GetCurrentThreadId());
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08u", static_cast<unsigned>(random() % 100000000));
    return std::string(kTemporaryPrefix) + digits + std::string(kTemporarySuffix);
}

bool is_temporary_name(std::string_view name) {
    return name.size() == kTemporaryPrefix.size() + 8 + kTemporarySuffix.size() &&
           name.starts_with(kTemporaryPrefix) && name.ends_with(kTemporarySuffix) &&
           name.substr(kTemporaryPrefix.size(), 8).find_first_not_of("0123456789") ==
               std::string_view::npos;
}

// The user this process runs as, to tell our own files from others'.
bool same_user_owns(const std::string& path) {
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == 0) return false;
    alignas(TOKEN_USER) unsigned char user[256];
    DWORD length = 0;
    const bool got = GetTokenInformation(token, TokenUser, user, sizeof user, &length) != 0;
    CloseHandle(token);
    if (!got) return false;
    DWORD needed = 0;
    (void)GetFileSecurityW(system_path(path).c_str(), OWNER_SECURITY_INFORMATION, nullptr, 0,
                           &needed);
    if (needed == 0) return false;
    std::string descriptor(needed, '\0');
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    return GetFileSecurityW(system_path(path).c_str(), OWNER_SECURITY_INFORMATION,
                            descriptor.data(), needed, &needed) != 0 &&
           GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted) != 0 &&
           owner != nullptr &&
           EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user)->User.Sid) != 0;
}

// A live temporary file is deleted when it is closed until it is complete,
// and renamed within seconds after; one of ours untouched for an hour was
// left by a run that died in between.
void remove_stale_temporaries(const std::string& directory) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(
        system_path(in_folder(directory, std::string(kTemporaryPrefix) + "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& time) {
        return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    constexpr std::uint64_t kHour = 60ull * 60 * 10000000;  // in 100 ns
    do {
        const std::string name = narrow(found.cFileName);
        const std::string path = in_folder(directory, name);
        if (is_temporary_name(name) &&
            (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
                0 &&
            ticks(found.ftLastWriteTime) + kHour < ticks(now) && same_user_owns(path)) {
            SetFileAttributesW(system_path(path).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(system_path(path).c_str());
        }
    } while (FindNextFileW(search, &found) != 0);
    FindClose(search);
}

// A security descriptor that lets only this process's user at the file:
// under Wine the new file's Unix mode is made from it (0600), before a byte
// is in it, where the umask would give 0644. Empty when it cannot be made.
class PrivateSecurity {
public:
    PrivateSecurity() {
        HANDLE token = nullptr;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == 0) return;
        DWORD length = 0;
        const bool got = GetTokenInformation(token, TokenUser, user_, sizeof user_, &length) != 0;
        CloseHandle(token);
        if (!got) return;
        const PSID sid = reinterpret_cast<const TOKEN_USER*>(user_)->User.Sid;
        constexpr DWORD kAccess =
            FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE | WRITE_DAC | WRITE_OWNER;
        if (InitializeAcl(reinterpret_cast<PACL>(list_), sizeof list_, ACL_REVISION) == 0 ||
            AddAccessAllowedAce(reinterpret_cast<PACL>(list_), ACL_REVISION, kAccess, sid) == 0 ||
            InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) == 0 ||
            SetSecurityDescriptorOwner(&descriptor_, sid, FALSE) == 0 ||
            SetSecurityDescriptorDacl(&descriptor_, TRUE, reinterpret_cast<PACL>(list_), FALSE) ==
                0) {
            return;
        }
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = &descriptor_;
        attributes_.bInheritHandle = FALSE;
        made_ = true;
    }
    PrivateSecurity(const PrivateSecurity&) = delete;
    PrivateSecurity& operator=(const PrivateSecurity&) = delete;
    SECURITY_ATTRIBUTES* get() { return made_ ? &attributes_ : nullptr; }

private:
    alignas(TOKEN_USER) unsigned char user_[256] = {};
    alignas(ACL) unsigned char list_[256] = {};
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool made_ = false;
};

// Creates a temporary file in the folder, deleted when it is closed until
// `delete_on_close(file, false)`: a run that dies while writing leaves nothing.
// A private one is open to this user alone from the start (the replace gives
// it the file's own permissions once it is complete); under Wine one that
// cannot be made so is refused.
std::string create_temporary_in(const std::string& directory, Handle& file, std::string& path,
                                bool private_file = false) {
    PrivateSecurity security;
    if (private_file && security.get() == nullptr) {
        return system_error("cannot create a private temporary file", GetLastError());
    }
    DWORD error = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = in_folder(directory, temporary_name());
        // Under Wine the file is made from the Unix side, open to this user
        // alone (a Windows program's new file gets its mode from the umask
        // and group), and only then opened: nobody else can open it first
        // and read the content through that handle later.
        const bool made_private = private_file && wine_unix::available();
        if (made_private) {
            bool exists = false;
            const std::string made =
                wine_unix::create_private(wine_unix::unix_path(system_path(candidate)), exists);
            if (exists) continue;
            if (!made.empty()) return made;
        }
        const HANDLE handle = CreateFileW(
            system_path(candidate).c_str(),
            GENERIC_WRITE | DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES, 0,
            private_file ? security.get() : nullptr, made_private ? OPEN_EXISTING : CREATE_NEW,
            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_WRITE_THROUGH, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            file.reset(handle);
            path = std::move(candidate);
            (void)delete_on_close(file.get(), true);
            return {};
        }
        if (made_private) {
            error = GetLastError();
            DeleteFileW(system_path(candidate).c_str());
            break;
        }
        error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    return system_error("cannot create a temporary file in " + directory, error);
}

// ReplaceFile keeps the replaced file's attributes, security and streams;
// the attributes are also set beforehand, for systems whose ReplaceFile
// falls back on a plain move.
class Win32Steps final : public ReplaceSteps {
public:
    explicit Win32Steps(std::chrono::milliseconds lock_wait) : lock_wait_(lock_wait) {}

    bool can_name_later() override { return false; }

    std::string create_temporary(const FileOrigin& origin, bool) override {
        // Replacing would succeed on a read-only file; its owner meant it not to.
        if ((origin.identity().mode & FILE_ATTRIBUTE_READONLY) != 0) return "is read-only";
        {
            // Opened alone for writing, and closed at once: fails while anyone
            // else has the file open, and where we may not write it.
            // A file gone meanwhile is for the check to report.
            Handle probe(CreateFileW(system_path(origin.name()).c_str(), GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            const DWORD error = probe.valid() ? 0 : GetLastError();
            if (error != 0 && error != ERROR_FILE_NOT_FOUND)
                return system_error("cannot write", error);
        }
        const std::string directory = directory_of(origin.name());
        remove_stale_temporaries(directory);
        return create_temporary_in(directory, temporary_, path_, true);
    }

    std::string write(std::string_view bytes) override {
        return write_all(temporary_.get(), bytes);
    }

    std::string keep_attributes(const FileOrigin& origin) override {
        if (!set_attributes(temporary_.get(), origin.identity().mode & ~FILE_ATTRIBUTE_DIRECTORY)) {
            return system_error("cannot keep its attributes", GetLastError());
        }
        return keep_security(origin, temporary_.get(), path_, original_unseen_);
    }

    std::string flush() override {
        if (FlushFileBuffers(temporary_.get()) == 0) {
            return system_error("cannot write", GetLastError());
        }
        return {};
    }

    std::string name_temporary(const FileOrigin&) override {
        // Named from the start, but kept only from now, right before the
        // replace; closed, so that the replace may open it.
        if (!delete_on_close(temporary_.get(), false) || !temporary_.close()) {
            return system_error("cannot write", GetLastError());
        }
        return {};
    }

    std::string check_unchanged(const FileOrigin& origin, bool& changed) override {
        if (std::string error = hold(origin.identity()); !error.empty()) return error;
        Handle now(CreateFileW(system_path(origin.name()).c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!now.valid()) {
            const DWORD error = GetLastError();
            changed = error == ERROR_FILE_NOT_FOUND;
            return system_error("cannot open", error);
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (GetFileInformationByHandle(now.get(), &info) == 0) {
            return system_error("cannot read its attributes", GetLastError());
        }
        changed = !identity_of(info, now.get()).same_file_unchanged(origin.identity());
        // Under Wine its permissions came from the file at its Unix name; one
        // that was not the file that was read must not pass unnoticed.
        if (!changed && original_unseen_) return "its permissions cannot be checked under Wine";
        return {};
    }

    std::string rename_over(const FileOrigin& origin) override {
        // Under Wine the replace is a rename by name, and a link put at the
        // name meanwhile was followed (its target moved to a backup and
        // deleted): the rename is made from the Unix side instead, as on
        // Linux, with the name looked at without following a link right
        // before.
        if (under_wine() && wine_unix::available()) {
            const std::string target = wine_unix::unix_path(system_path(origin.name()));
            const std::string temporary = wine_unix::unix_path(system_path(path_));
            if (target.empty() || temporary.empty()) {
                return "cannot replace the file under Wine: no Unix name";
            }
            bool changed = false;
            std::string error =
                wine_unix::rename_over(temporary, target, origin.identity().index, changed);
            if (!error.empty()) return error;
            path_.clear();
            return {};
        }
        const std::wstring target = system_path(origin.name());
        const std::wstring temporary = system_path(path_);
        // No merge errors ignored and no plain move to fall back on: either
        // would put the file in place without its access list or streams.
        // When the replace fails, the file is as it was.
        if (ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, 0, nullptr, nullptr) == 0) {
            return system_error("cannot replace the file", GetLastError());
        }
        path_.clear();
        return {};
    }

    // The move is written through; a folder cannot be flushed by name.
    std::string sync_folder(const FileOrigin&) override { return {}; }

    void discard(const FileOrigin&) override {
        if (holding_) ReleaseMutex(lock_.get());
        holding_ = false;
        lock_.close();
        temporary_.close();
        if (!path_.empty()) {
            SetFileAttributesW(system_path(path_).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(system_path(path_).c_str());
        }
        path_.clear();
    }

private:
    // Another replace of the same file holds it from its own check to its
    // rename: waits for it, a while, so that the check then sees what that
    // one wrote. The lock is a mutex named after the file that was read, not
    // a lock on the file itself, which would have to stay open across the
    // replace and could stand in its way. Named in the global namespace, so
    // that runs in other sessions see it too; one that another user's run
    // created cannot be opened by us, but it exists only while that run holds
    // it or waits for it.
    std::string hold(const FileIdentity& identity) {
        char name[64];
        std::snprintf(name, sizeof name, "Global\\bigsub-replace-%llx-%llx",
                      static_cast<unsigned long long>(identity.device),
                      static_cast<unsigned long long>(identity.index));
        const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(lock_wait_.count());
        for (;;) {
            const HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
            if (mutex != nullptr) {
                lock_.reset(mutex);
                const ULONGLONG now = GetTickCount64();
                const DWORD wait = WaitForSingleObject(
                    mutex, now < deadline ? static_cast<DWORD>(deadline - now) : 0);
                // Abandoned: the other run ended between its check and its
                // rename; the check tells whether it renamed.
                if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
                    holding_ = true;
                    return {};
                }
                if (wait == WAIT_TIMEOUT) return "is locked by another program";
                return system_error("cannot lock", GetLastError());
            }
            const DWORD error = GetLastError();
            if (error != ERROR_ACCESS_DENIED) return system_error("cannot lock", error);
            if (GetTickCount64() >= deadline) return "is locked by another program";
            Sleep(10);
        }
    }

    std::chrono::milliseconds lock_wait_;
    Handle temporary_{INVALID_HANDLE_VALUE};
    std::string path_;  // the temporary file's
    Handle lock_{INVALID_HANDLE_VALUE};
    bool holding_ = false;
    bool original_unseen_ = false;
};

}  // namespace

std::unique_ptr<ReplaceSteps> system_replace_steps(std::chrono::milliseconds lock_wait) {
    return std::make_unique<Win32Steps>(lock_wait);
}

namespace {

WriteResult refused(std::string why, bool exists) {
    WriteResult result;
    result.failure = exists ? WriteResult::Failure::exists : WriteResult::Failure::left_unchanged;
    result.error = std::move(why);
    return result;
}

// Why new content cannot be given the name, or nothing when no file has it.
std::optional<std::string> name_taken(const std::string& path, bool& regular) {
    regular = false;
    const DWORD attributes = GetFileAttributesW(system_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return std::nullopt;
        return system_error("cannot look at it", error);
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return "is a symbolic link; left alone";
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "is a directory; left alone";
    regular = true;
    return "exists already; left alone";
}

// Creating a file at a path, complete or not at all: a file of that name,
// there before or come meanwhile, is never replaced. The temporary file is
// deleted when closed until it is complete, and by name once it is.
class Win32CreateSteps final : public CreateSteps {
public:
    explicit Win32CreateSteps(std::string path) : path_(std::move(path)) {}

    std::optional<std::string> name_taken(bool& regular) override {
        return bigsub::name_taken(path_, regular);
    }

    std::string create_temporary() override {
        const std::string directory = directory_of(path_);
        remove_stale_temporaries(directory);
        return create_temporary_in(directory, file_, temporary_);
    }

    std::string write(std::string_view bytes) override { return write_all(file_.get(), bytes); }

    std::string flush() override {
        if (FlushFileBuffers(file_.get()) == 0 ||
            !set_attributes(file_.get(), FILE_ATTRIBUTE_NORMAL) ||
            !delete_on_close(file_.get(), false) || !file_.close()) {
            return system_error("cannot write", GetLastError());
        }
        return {};
    }

    std::string give_name(bool& taken) override {
        // Without MOVEFILE_REPLACE_EXISTING the move never replaces anything.
        if (MoveFileExW(system_path(temporary_).c_str(), system_path(path_).c_str(),
                        MOVEFILE_WRITE_THROUGH) == 0) {
            const DWORD failed = GetLastError();
            taken = failed == ERROR_ALREADY_EXISTS || failed == ERROR_FILE_EXISTS;
            return system_error("cannot create", failed);
        }
        temporary_.clear();
        return {};
    }

    // The move is written through; a folder cannot be flushed by name.
    std::string sync_folder() override { return {}; }

    void discard() override {
        file_.close();
        if (!temporary_.empty()) {
            SetFileAttributesW(system_path(temporary_).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(system_path(temporary_).c_str());
        }
        temporary_.clear();
    }

private:
    std::string path_;
    Handle file_{INVALID_HANDLE_VALUE};
    std::string temporary_;  // the temporary file's path
};

WriteResult create_at(const std::string& path, const ContentSource& content) {
    Win32CreateSteps steps(path);
    return create_file(steps, content);
}

// Beside the name the file was read by, as on Linux, not where a link led.
std::string beside(const FileOrigin& origin, std::string_view name) {
    const std::string& named = origin.named_path().empty() ? origin.name() : origin.named_path();
    return in_folder(directory_of(named), name);
}

}  // namespace

WriteResult create_new_file(std::string_view path_view, const ContentSource& content) {
    if (path_view.empty()) return refused("no file name", false);
    std::string path;
    if (std::string error = full_path_of(path_view, path); !error.empty()) {
        return refused(std::move(error), false);
    }
    return create_at(path, content);
}

WriteResult write_beside(const FileOrigin& origin, std::string_view name_view, bool replace,
                         const ContentSource& content) {
    if (origin.empty()) return refused("no file was read", false);
    const std::string name(name_view);
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of("\\/") != std::string::npos) {
        return refused("not a file name", false);
    }
    const std::string path = beside(origin, name);
    bool regular = false;
    const auto why = name_taken(path, regular);
    if (!why) return create_at(path, content);
    if (!replace || !regular) return refused(*why, regular);
    // What is there now, not through a link, is taken as the file that was
    // read; the safe replace then checks it again before its replace.
    Handle existing(CreateFileW(system_path(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!existing.valid() || GetFileInformationByHandle(existing.get(), &info) == 0) {
        return refused(system_error("cannot open", GetLastError()), false);
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return refused("is a symbolic link; left alone", false);
    }
    if (GetFileType(existing.get()) != FILE_TYPE_DISK ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return refused("is not a regular file; left alone", false);
    }
    // Under Wine a Unix link is no reparse point: it shows in where it leads.
    // (On Windows a final path can differ for other reasons, a mapped drive.)
    const std::string final_path = under_wine() ? final_path_of(existing.get()) : std::string();
    if (!final_path.empty() &&
        CompareStringOrdinal(system_path(final_path).c_str(), -1, system_path(path).c_str(), -1,
                             TRUE) != CSTR_EQUAL) {
        return refused("is a symbolic link; left alone", false);
    }
    const FileOrigin target(-1, path, identity_of(info, existing.get()));
    existing.close();
    return replace_file(target, content);
}

std::unique_ptr<CreateSteps> system_create_steps(const FileOrigin& origin, std::string_view name) {
    return std::make_unique<Win32CreateSteps>(beside(origin, name));
}

ReadResult read_beside(const FileOrigin& origin, std::string_view name) {
    if (origin.empty() || name.empty() || name.find_first_of("\\/") != std::string_view::npos) {
        ReadResult result;
        result.error = "not a file name";
        return result;
    }
    const std::string& named = origin.named_path().empty() ? origin.name() : origin.named_path();
    return read_whole_file(in_folder(directory_of(named), name));
}

ReadResult read_whole_file(std::string_view path_view) {
    ReadResult result;
    if (path_view.empty()) {
        result.error = "no file name";
        return result;
    }
    // The full path, once: a later change of the current folder changes nothing.
    std::string path;
    result.error = full_path_of(path_view, path);
    if (!result.error.empty()) return result;
    const DWORD attributes = GetFileAttributesW(system_path(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        result.error = "is a directory";
        return result;
    }
    // Others may go on reading the file meanwhile, but nobody may write it.
    Handle file(CreateFileW(system_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                            nullptr));
    if (!file.valid()) {
        result.error = system_error("cannot open", GetLastError());
        return result;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK ||
        GetFileInformationByHandle(file.get(), &info) == 0) {
        result.error = "is not a regular file";
        return result;
    }
    const FileIdentity identity = identity_of(info, file.get());
    if (static_cast<std::uint64_t>(identity.size) > kLargestFile) {
        result.error = "is larger than 2 GiB";
        return result;
    }
    const auto length = static_cast<std::size_t>(identity.size);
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
    // A symbolic link stays a link: the replace goes to the file it leads to,
    // as on Linux. (Windows' replace would put a plain file in its place,
    // and Wine's would even remove the file it leads to.) Only for a link, or
    // under Wine, which shows a Unix link as no link at all: a mapped drive's
    // final path is a network path, which need not be taken.
    const DWORD own = GetFileAttributesW(system_path(path).c_str());
    const bool link = own != INVALID_FILE_ATTRIBUTES && (own & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    std::string named_path = path;
    if (link || under_wine()) {
        if (std::string target = final_path_of(file.get()); !target.empty())
            path = std::move(target);
    }
    result.origin = FileOrigin(-1, std::move(path), identity);
    result.origin.set_named_path(std::move(named_path));
    result.ok = true;
    return result;
}

std::vector<std::string> program_arguments(int, char**) {
    // The command line as the system holds it, in UTF-16: the arguments the
    // C runtime hands over have been through the code page already.
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return args;
    for (int i = 1; i < count; ++i) args.push_back(narrow(wide[i]));
    LocalFree(wide);
    return args;
}

std::string full_path(std::string_view name) {
    std::string full;
    if (!full_path_of(name, full).empty()) return std::string(name);
    return full;
}

std::string name_for_messages(std::string_view name) {
    std::wstring wide;
    if (!widen(name, wide)) return std::string(name);
    return narrow(wide, CP_ACP);
}

}  // namespace bigsub
