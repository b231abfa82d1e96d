// Names inside paths as the system spells them.
#pragma once

#include <string_view>

namespace bigsub {

// The last name of a path; a backslash is a separator on Windows only.
inline std::string_view last_name(std::string_view path) noexcept {
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.rfind('/');
#endif
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace bigsub
