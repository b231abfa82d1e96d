#include "files/win32/wine_unix.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace bigsub::wine_unix {
namespace {

// Linux x86-64's numbers, flags and error codes; the program is built for
// Windows, whose headers know none of them.
enum : int {
    kOpen = 2,
    kClose = 3,
    kStat = 4,
    kFstat = 5,
    kLstat = 6,
    kRename = 82,
    kFchmod = 91,
    kFchown = 93,
    kFsetxattr = 190,
    kFgetxattr = 193,
    kFlistxattr = 196,
    kFremovexattr = 199,
};
constexpr std::int64_t kReadOnly = 0, kWriteOnly = 1, kCreate = 0100, kExclusive = 0200,
                       kNoControllingTerminal = 0400, kNonBlocking = 04000, kNoFollow = 0400000,
                       kCloseOnExec = 02000000;
constexpr std::uint32_t kTypeMask = 0170000, kRegular = 0100000, kFolder = 0040000, kLink = 0120000;
enum : int {
    kNotPermitted = 1,
    kNoEntry = 2,
    kInterrupted = 4,
    kNoDevice = 6,
    kTooBig = 7,
    kAccessDenied = 13,
    kNoSpace = 28,
    kReadOnlyFileSystem = 30,
    kRange = 34,
    kNoSystemCall = 38,
    kTooManyLinks = 40,
    kExists = 17,
    kNoData = 61,
    kNotSupported = 95,
    kQuota = 122,
};

// The kernel's struct stat on x86-64 (not the C library's, and with 64-bit
// fields where Linux has long: Windows' long has 32 bits).
struct LinuxStat {
    std::uint64_t device, inode, links;
    std::uint32_t mode, user, group, padding;
    std::uint64_t special_device;
    std::int64_t size, block_size, blocks;
    std::uint64_t times[6];
    std::int64_t unused[3];
};
static_assert(sizeof(LinuxStat) == 144, "the x86-64 kernel's struct stat");

#if defined(__x86_64__)
// A Linux system call, made straight to the kernel: the number in rax, the
// arguments in rdi, rsi, rdx, r10 and r8; the kernel gives the result, or
// minus the error code, in rax and uses rcx and r11.
std::int64_t linux_call(std::int64_t number, std::int64_t a = 0, std::int64_t b = 0,
                        std::int64_t c = 0, std::int64_t d = 0, std::int64_t e = 0) {
    std::int64_t result;
    __asm__ __volatile__(
        "mov %5, %%r10\n\t"
        "mov %6, %%r8\n\t"
        "syscall"
        : "=a"(result)
        : "a"(number), "D"(a), "S"(b), "d"(c), "r"(d), "r"(e)
        : "rcx", "r8", "r10", "r11", "memory");
    return result;
}
constexpr bool kLinuxCallsWork = true;
#else
std::int64_t linux_call(std::int64_t, std::int64_t = 0, std::int64_t = 0, std::int64_t = 0,
                        std::int64_t = 0, std::int64_t = 0) {
    return -kNoSystemCall;
}
constexpr bool kLinuxCallsWork = false;
#endif

std::int64_t address(const void* pointer) {
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(pointer));
}

// A call that a signal to Wine's threads may interrupt, made again.
template <typename Call>
std::int64_t uninterrupted(Call call) {
    for (;;) {
        const std::int64_t result = call();
        if (result != -kInterrupted) return result;
    }
}

std::string error_text(std::int64_t error) {
    switch (error) {
        case kNotPermitted:
            return "operation not permitted";
        case kAccessDenied:
            return "access denied";
        case kNoEntry:
            return "no such file";
        case kNoSpace:
            return "the disk is full";
        case kQuota:
            return "the disk quota is used up";
        case kReadOnlyFileSystem:
            return "read-only file system";
        case kNotSupported:
            return "not supported by the file system";
        case kTooBig:
        case kRange:
            return "too large";
        default:
            return "Linux error " + std::to_string(error);
    }
}

std::string failed(const std::string& what, std::int64_t error) {
    return what + " under Wine: " + error_text(error);
}

class Fd {
public:
    explicit Fd(std::int64_t fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) linux_call(kClose, fd_);
    }
    std::int64_t get() const { return fd_; }

private:
    std::int64_t fd_;
};

// The file itself, never what a link of that name leads to; without
// waiting on a FIFO put in its place.
std::int64_t open_file(const std::string& path) {
    return uninterrupted([&] {
        return linux_call(
            kOpen, address(path.c_str()),
            kReadOnly | kNonBlocking | kNoFollow | kNoControllingTerminal | kCloseOnExec);
    });
}

std::int64_t status_of(const Fd& file, LinuxStat& status) {
    return linux_call(kFstat, file.get(), address(&status));
}

// The names of a file's extended attributes; a file system without them
// has none.
std::int64_t attribute_names(const Fd& file, std::vector<std::string>& names) {
    names.clear();
    std::string list;
    for (;;) {
        const std::int64_t size = linux_call(kFlistxattr, file.get(), 0, 0);
        if (size == -kNotSupported) return 0;
        if (size < 0) return size;
        list.resize(static_cast<std::size_t>(size));
        const std::int64_t got = linux_call(kFlistxattr, file.get(), address(list.data()),
                                            static_cast<std::int64_t>(list.size()));
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            break;
        }
        if (got != -kRange) return got;  // grown meanwhile: ask again
    }
    for (std::size_t at = 0; at < list.size();) {
        std::size_t end = list.find('\0', at);
        if (end == std::string::npos) end = list.size();
        names.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    return 0;
}

std::int64_t attribute_value(const Fd& file, const std::string& name, std::string& value) {
    for (;;) {
        const std::int64_t size = linux_call(kFgetxattr, file.get(), address(name.c_str()), 0, 0);
        if (size < 0) return size;
        value.resize(static_cast<std::size_t>(size));
        const std::int64_t got =
            linux_call(kFgetxattr, file.get(), address(name.c_str()), address(value.data()),
                       static_cast<std::int64_t>(value.size()));
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return 0;
        }
        if (got != -kRange) return got;
    }
}

std::string octal(std::uint32_t mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

template <typename Function>
Function wine_export(const wchar_t* module, const char* name) {
    const HMODULE handle = GetModuleHandleW(module);
    if (handle == nullptr) return nullptr;
    // Through a function type without arguments, which any function
    // pointer may be cast to and from.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(handle, name)));
}

using UnixFileName = char*(__cdecl*)(const wchar_t*);
using HostVersion = void(__cdecl*)(const char**, const char**);

}  // namespace

bool available() {
    static const bool usable = [] {
        if (!kLinuxCallsWork) return false;
        const auto host = wine_export<HostVersion>(L"ntdll.dll", "wine_get_host_version");
        if (host == nullptr ||
            wine_export<UnixFileName>(L"kernel32.dll", "wine_get_unix_file_name") == nullptr) {
            return false;
        }
        const char* system = nullptr;
        const char* release = nullptr;
        host(&system, &release);
        return system != nullptr && std::strcmp(system, "Linux") == 0;
    }();
    return usable;
}

std::string unix_path(const std::wstring& windows_path) {
    const auto convert = wine_export<UnixFileName>(L"kernel32.dll", "wine_get_unix_file_name");
    if (convert == nullptr || windows_path.empty()) return {};
    char* path = convert(windows_path.c_str());
    if (path == nullptr) return {};
    std::string result(path);
    HeapFree(GetProcessHeap(), 0, path);
    return result;
}

std::optional<std::uint32_t> mode_of(const std::string& path, bool follow) {
    if (!available() || path.empty()) return std::nullopt;
    LinuxStat status{};
    const std::int64_t error = uninterrupted([&] {
        return linux_call(follow ? kStat : kLstat, address(path.c_str()), address(&status));
    });
    if (error < 0) return std::nullopt;
    return status.mode;
}

std::string create_private(const std::string& path, bool& exists) {
    exists = false;
    if (!available() || path.empty()) return "cannot create a private file under Wine";
    const std::int64_t fd = uninterrupted([&] {
        return linux_call(kOpen, address(path.c_str()),
                          kWriteOnly | kCreate | kExclusive | kNoFollow | kCloseOnExec, 0600);
    });
    if (fd == -kExists) exists = true;
    if (fd < 0) return failed("cannot create a private temporary file", -fd);
    linux_call(kClose, fd);
    return {};
}

bool is_regular(std::uint32_t mode) {
    return (mode & kTypeMask) == kRegular;
}
bool is_folder(std::uint32_t mode) {
    return (mode & kTypeMask) == kFolder;
}
bool is_link(std::uint32_t mode) {
    return (mode & kTypeMask) == kLink;
}

std::string rename_over(const std::string& temporary, const std::string& target,
                        std::uint64_t target_inode, bool& changed) {
    changed = false;
    LinuxStat status{};
    const std::int64_t looked = uninterrupted(
        [&] { return linux_call(kLstat, address(target.c_str()), address(&status)); });
    if (looked == -kNoEntry ||
        (looked == 0 && ((status.mode & kTypeMask) != kRegular || status.inode != target_inode))) {
        changed = true;
        return "changed since it was read";
    }
    if (looked < 0) return failed("cannot look at it", -looked);
    const std::int64_t renamed = uninterrupted(
        [&] { return linux_call(kRename, address(temporary.c_str()), address(target.c_str())); });
    if (renamed < 0) return failed("cannot replace the file", -renamed);
    return {};
}

std::string keep_attributes(const std::string& original_path, std::uint64_t original_inode,
                            const std::string& temporary_path, std::uint64_t temporary_inode,
                            bool& original_unseen) {
    original_unseen = false;
    const Fd original(open_file(original_path));
    LinuxStat was{}, now{};
    if (original.get() == -kNoEntry || original.get() == -kTooManyLinks ||
        original.get() == -kNoDevice) {
        original_unseen = true;
        return {};
    }
    if (original.get() < 0) return failed("cannot read its permissions", -original.get());
    if (const std::int64_t error = status_of(original, was); error < 0) {
        return failed("cannot read its permissions", -error);
    }
    if ((was.mode & kTypeMask) != kRegular || was.inode != original_inode) {
        original_unseen = true;
        return {};
    }
    const Fd temporary(open_file(temporary_path));
    if (temporary.get() < 0) return failed("cannot keep its permissions", -temporary.get());
    if (const std::int64_t error = status_of(temporary, now); error < 0) {
        return failed("cannot keep its permissions", -error);
    }
    if ((now.mode & kTypeMask) != kRegular || now.inode != temporary_inode) {
        return "cannot keep its permissions under Wine: its temporary file was replaced";
    }
    // The owner first: changing it clears the set-id bits.
    if (now.user != was.user || now.group != was.group) {
        const std::int64_t error = linux_call(kFchown, temporary.get(), was.user, was.group);
        if (error < 0 && now.user != was.user) {
            return failed("its owner (user " + std::to_string(was.user) + ") cannot be kept",
                          -error);
        }
        if (error < 0) {
            return failed("its group (" + std::to_string(was.group) + ") cannot be kept", -error);
        }
    }
    // Extended attributes, access control lists among them; the new file
    // may have some of its own (Wine keeps DOS attributes in one).
    std::vector<std::string> names, own;
    if (const std::int64_t error = attribute_names(original, names); error < 0) {
        return failed("cannot list its extended attributes", -error);
    }
    if (const std::int64_t error = attribute_names(temporary, own); error < 0) {
        return failed("cannot list its extended attributes", -error);
    }
    for (const std::string& name : own) {
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        const std::int64_t error =
            linux_call(kFremovexattr, temporary.get(), address(name.c_str()));
        if (error < 0 && error != -kNoData) {
            return failed("cannot drop the extended attribute " + name, -error);
        }
    }
    std::string value;
    for (const std::string& name : names) {
        if (const std::int64_t error = attribute_value(original, name, value); error < 0) {
            if (error == -kNoData) continue;  // removed meanwhile
            return failed("cannot read its extended attribute " + name, -error);
        }
        const std::int64_t error =
            linux_call(kFsetxattr, temporary.get(), address(name.c_str()), address(value.data()),
                       static_cast<std::int64_t>(value.size()), 0);
        if (error < 0) return failed("its extended attribute " + name + " cannot be kept", -error);
    }
    // The mode last, set-id bits and all; with an access control list its
    // group bits are the list's mask, as they were.
    if (const std::int64_t error = linux_call(kFchmod, temporary.get(), was.mode & 07777);
        error < 0) {
        return failed("its permissions (" + octal(was.mode) + ") cannot be kept", -error);
    }
    // The system may drop a set-group-id bit it will not give.
    if (status_of(temporary, now) < 0 || (now.mode & 07777) != (was.mode & 07777) ||
        now.user != was.user || now.group != was.group) {
        return "its permissions (" + octal(was.mode) + ") cannot be kept under Wine";
    }
    return {};
}

}  // namespace bigsub::wine_unix
