// Prints the ANSI code page Wine gives the programs; .ci/win32 runs it first
// because every text of the program is GBK bytes and means nothing under
// another code page. Exit code 0 only for 936.
#include <windows.h>

#include <cstdio>

int main() {
    const UINT code_page = GetACP();
    std::printf("ANSI code page: %u\n", code_page);
    return code_page == 936 ? 0 : 1;
}
