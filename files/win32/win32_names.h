// File names on Windows: the program carries them as UTF-8, the system
// takes them in UTF-16. For the Windows file code only.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace bigsub {

// UTF-8 to UTF-16; false for bytes that are not UTF-8.
bool widen(std::string_view utf8, std::wstring& wide);
// UTF-16 to UTF-8 (or to another code page).
std::string narrow(std::wstring_view wide, UINT code_page = CP_UTF8);
// A full path (UTF-8) as the wide calls take it, past MAX_PATH included.
std::wstring system_path(const std::string& path);

}  // namespace bigsub
