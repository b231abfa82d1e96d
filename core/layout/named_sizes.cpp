#include "core/layout/named_sizes.h"

#include <cmath>

namespace bigsub {
namespace {

// The fill of a line of Chinese characters, in font sizes, measured in
// FFmpeg's subtitles filter at 720p and 1080p (0.782 to 0.789).
constexpr double kFillPerSize = 0.786;
constexpr double kScriptHeight = 288.0;

}  // namespace

double height_percent(double font_size) noexcept {
    return font_size * kFillPerSize / kScriptHeight * 100.0;
}

std::string percent_text(double percent) {
    const long tenths = std::lround(percent * 10.0);
    return std::to_string(tenths / 10) + '.' + std::to_string(tenths % 10) + '%';
}

std::optional<std::string> named_size(std::string_view text) {
    double percent = 0;
    if (text == "normal") {
        percent = 5.0;
    } else if (text == "large") {
        percent = 7.5;
    } else if (text == "xlarge") {
        percent = 10.0;
    } else if (text.size() >= 2 && text.ends_with('%')) {
        text.remove_suffix(1);
        // Digits with at most one point and one decimal: 7, 7.5, 12.
        const std::size_t point = text.find('.');
        const std::string_view whole = text.substr(0, point);
        const std::string_view tenths =
            point == text.npos ? std::string_view() : text.substr(point + 1);
        if (whole.empty() || whole.size() > 2 || (point != text.npos && tenths.size() != 1))
            return std::nullopt;
        for (const char c : text) {
            if ((c < '0' || c > '9') && c != '.') return std::nullopt;
        }
        percent = std::stoi(std::string(whole)) + (tenths.empty() ? 0 : (tenths[0] - '0') / 10.0);
        if (percent < 2.0 || percent > 20.0) return std::nullopt;
    } else {
        return std::nullopt;
    }
    const long size = std::lround(percent / 100.0 * kScriptHeight / kFillPerSize);
    return std::to_string(size);
}

}  // namespace bigsub
