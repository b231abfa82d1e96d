// The Windows program: the Win32 backend under the shared start-up
// and shutdown.
#include <windows.h>

#include <string>

#include "app/application.h"
#include "platform/win32/win32_platform.h"

namespace {

// The first argument of the command line, as the ANSI code page spells it,
// made a full path: a file given by the shell ("Open with", a file dropped
// onto the program's icon). Empty when there is none.
std::string file_to_open() {
    if (__argc < 2 || __argv == nullptr || __argv[1] == nullptr || *__argv[1] == '\0') return {};
    std::string full(MAX_PATH, '\0');
    for (;;) {
        const DWORD length =
            GetFullPathNameA(__argv[1], static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return __argv[1];
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const std::string opened = file_to_open();
    bigsub::win32::Win32Platform platform;
    return bigsub::Application(platform).run(bigsub::win32::program_file(), opened);
}
