// The floor under the Windows window's speed: how long the system's own
// multi-line edit control takes to take a file's text, with the styles of
// the content box and nothing of BigSub around it.
//
//   edit_fill.exe FILE     (prints the milliseconds of one SetWindowTextA, and
//                           of the same text appended in 64 KiB pieces)

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: edit_fill FILE\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    HWND window = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 380, 268, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    HWND edit = CreateWindowExA(
        WS_EX_CLIENTEDGE, "EDIT", "",
        WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 8, 35,
        360, 120, window, nullptr, GetModuleHandleA(nullptr), nullptr);
    SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
    SendMessageA(edit, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
    ShowWindow(window, SW_SHOW);
    const auto milliseconds = [](auto from) {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - from)
                                          .count());
    };
    auto start = std::chrono::steady_clock::now();
    SetWindowTextA(edit, text.c_str());
    std::printf("%zu bytes: SetWindowTextA %lld ms\n", text.size(), milliseconds(start));

    SetWindowTextA(edit, "");
    start = std::chrono::steady_clock::now();
    std::size_t pieces = 0;
    for (std::size_t at = 0; at < text.size(); ++pieces) {
        std::size_t end = text.find('\n', std::min(text.size(), at + 65536) - 1);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string piece = text.substr(at, end - at);
        SendMessageA(edit, EM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
        SendMessageA(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(piece.c_str()));
        at = end;
    }
    std::printf("%zu bytes: %zu pieces by EM_REPLACESEL %lld ms\n", text.size(), pieces,
                milliseconds(start));
    DestroyWindow(window);
    return 0;
}
