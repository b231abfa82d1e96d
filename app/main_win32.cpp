// The Windows program: the Win32 backend under the shared start-up
// and shutdown.
#include <windows.h>

#include <filesystem>
#include <string>

#include "app/application.h"
#include "platform/win32/win32_platform.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // The program's path in the ANSI code page, made wide exactly as the
    // system reads it, so that a folder with Chinese characters stays itself.
    std::string file(MAX_PATH, '\0');
    DWORD length = 0;
    for (;;) {
        length = GetModuleFileNameA(nullptr, file.data(), static_cast<DWORD>(file.size()));
        if (length < file.size()) break;
        file.resize(file.size() * 2);
    }
    file.resize(length);
    std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
    const int converted = MultiByteToWideChar(CP_ACP, 0, file.data(), static_cast<int>(length),
                                              wide.data(), static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(converted > 0 ? converted : 0));

    bigsub::win32::Win32Platform platform;
    return bigsub::Application(platform).run(std::filesystem::path(wide));
}
