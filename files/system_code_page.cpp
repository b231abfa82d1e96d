#include "files/system_code_page.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace bigsub {

Encoding system_code_page() noexcept {
#ifdef _WIN32
    switch (GetACP()) {
        case 936:
            return Encoding::gbk;
        case 54936:
            return Encoding::gb18030;
        case 950:
            return Encoding::big5;
        case 932:
            return Encoding::shift_jis;
        case 949:
            return Encoding::euc_kr;
        case 1250:
            return Encoding::windows_1250;
        case 1251:
            return Encoding::windows_1251;
        case 1252:
            return Encoding::windows_1252;
        case 1253:
            return Encoding::windows_1253;
        case 1254:
            return Encoding::windows_1254;
        case 1255:
            return Encoding::windows_1255;
        case 1256:
            return Encoding::windows_1256;
        case 1257:
            return Encoding::windows_1257;
        case 1258:
            return Encoding::windows_1258;
        default:
            break;
    }
#endif
    return Encoding::gbk;
}

}  // namespace bigsub
