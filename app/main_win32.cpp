// The Windows program: the Win32 backend under the shared start-up
// and shutdown.
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "app/command_line.h"
#include "platform/win32/win32_platform.h"

namespace {

// A file given by the shell ("Open with", a file dropped onto the program's
// icon), as the ANSI code page spells it, made a full path.
std::string full_path(const std::string& file) {
    std::string full(MAX_PATH, '\0');
    for (;;) {
        const DWORD length =
            GetFullPathNameA(file.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return file;
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);
    }
}

// A GUI program has no console of its own: the text goes where standard
// output was sent, else to the console of the program that started us, else
// into a message box.
void print(const std::string& text, bool error) {
    HANDLE out = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    bool attached = false;
    if ((out == nullptr || out == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        attached = true;
        out = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
    }
    DWORD written = 0;
    if (out != nullptr && out != INVALID_HANDLE_VALUE &&
        WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
        if (attached) CloseHandle(out);
        return;
    }
    MessageBoxA(nullptr, text.c_str(), "BigSub", MB_OK | (error ? MB_ICONERROR : 0));
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    std::vector<std::string_view> arguments;
    for (int i = 1; i < __argc && __argv != nullptr; ++i) arguments.emplace_back(__argv[i]);
    bigsub::CommandLine line = bigsub::parse_command_line(arguments);
    switch (line.action) {
        case bigsub::CommandLine::Action::print_help:
        case bigsub::CommandLine::Action::print_version:
            print(line.text, false);
            return 0;
        case bigsub::CommandLine::Action::usage_error:
            print(line.text, true);
            return bigsub::kExitUsage;
        case bigsub::CommandLine::Action::run:
            break;
    }
    if (!line.options.file.empty()) line.options.file = full_path(line.options.file);
    bigsub::win32::Win32Platform platform;
    return bigsub::Application(platform).run(bigsub::win32::program_file(), line.options);
}
