// The Windows program: the Win32 backend under the shared start-up
// and shutdown.
#include <windows.h>

#include "app/application.h"
#include "platform/win32/win32_platform.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    bigsub::win32::Win32Platform platform;
    return bigsub::Application(platform).run(bigsub::win32::program_file());
}
