#include "files/system_code_page.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace bigsub {

Encoding system_code_page() noexcept {
#ifdef _WIN32
    const UINT number = GetACP();
    for (const Codec& codec : all_codecs()) {
        if (codec.windows_code_page != 0 && codec.windows_code_page == number) {
            return codec.encoding;
        }
    }
#endif
    return Encoding::gbk;
}

}  // namespace bigsub
