// The stand-in for builds without libass and libpng (and for Windows).
#include "preview/preview.h"

namespace bigsub {

bool preview_available() noexcept {
    return false;
}

std::string_view preview_unavailable_reason() noexcept {
#ifdef _WIN32
    return "the preview needs the Linux command (bigsub-cli built on Linux with libass and "
           "libpng); this Windows program cannot draw one";
#else
    return "the preview is not built into this bigsub-cli: it needs libass and libpng when it "
           "is built (scripts/install-deps installs them; then build again)";
#endif
}

DrawnPreview draw_preview(const PreviewRequest&, const std::function<void(std::string_view)>&) {
    DrawnPreview drawn;
    drawn.error = std::string(preview_unavailable_reason());
    return drawn;
}

}  // namespace bigsub
