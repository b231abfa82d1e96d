#include "files/folder_walk.h"

#include "core/text/ascii.h"

namespace bigsub {

bool has_extension(std::string_view name, std::span<const std::string_view> extensions) noexcept {
    for (const std::string_view extension : extensions) {
        if (name.size() > extension.size() &&
            ascii::equals_ignoring_case(name.substr(name.size() - extension.size()), extension)) {
            return true;
        }
    }
    return false;
}

}  // namespace bigsub
