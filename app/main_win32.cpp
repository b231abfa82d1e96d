// The Windows program: the Win32 backend under the shared start-up
// and shutdown.
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "app/command_line.h"
#include "files/file_io.h"
#include "platform/win32/win32_platform.h"

namespace {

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
    // The arguments from the UTF-16 command line, in UTF-8 as the file calls
    // take names, so that the code page never turns one into another file's.
    const std::vector<std::string> given = bigsub::program_arguments(__argc, __argv);
    std::vector<std::string_view> arguments(given.begin(), given.end());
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
    if (!line.options.file.empty()) line.options.file = bigsub::full_path(line.options.file);
    bigsub::win32::Win32Platform platform;
    return bigsub::Application(platform).run(bigsub::win32::program_file(), line.options);
}
