// The Windows program: the Win32 backend under the shared start-up
// and shutdown.
#include <windows.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "files/file_io.h"
#include "platform/win32/win32_platform.h"

namespace {

// The first argument of the command line, made a full path: a file given by
// the shell ("Open with", a file dropped onto the program's icon). Read from
// the UTF-16 command line, in UTF-8 as the file calls take names, so that the
// code page never turns it into another file's name. Empty when there is none.
std::string file_to_open() {
    const std::vector<std::string> args = bigsub::program_arguments(__argc, __argv);
    if (args.empty() || args.front().empty()) return {};
    return bigsub::full_path(args.front());
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const std::string opened = file_to_open();
    bigsub::win32::Win32Platform platform;
    return bigsub::Application(platform).run(bigsub::win32::program_file(), opened);
}
