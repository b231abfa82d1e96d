#include "core/layout/line_breaks.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

namespace bigsub {
namespace {

// DejaVu Sans's advances for U+0020 to U+007E as libass draws them,
// measured in FFmpeg's subtitles filter.
constexpr std::array<std::uint16_t, 95> kAsciiWidths = {
    273, 344, 395, 720, 547, 816, 669, 236, 335, 333, 429, 717, 275, 312, 272, 289, 547, 547, 547,
    547, 547, 547, 547, 547, 547, 547, 291, 291, 717, 717, 717, 456, 859, 587, 589, 600, 661, 541,
    495, 665, 647, 253, 253, 563, 477, 741, 643, 676, 520, 676, 597, 547, 525, 627, 587, 851, 588,
    523, 589, 335, 290, 335, 720, 431, 429, 528, 544, 472, 544, 528, 303, 544, 544, 240, 240, 497,
    240, 837, 544, 527, 544, 544, 352, 448, 336, 544, 507, 704, 508, 507, 451, 430, 289, 430, 717};

// A CJK character's advance: WenQuanYi Micro Hei's em over its ascender
// plus descender.
constexpr int kWide = 853;

bool is_wide(char32_t c) noexcept {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x20000;
}

bool is_hangul(char32_t c) noexcept {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) ||
           (c >= 0xAC00 && c <= 0xD7A3);
}

// What may not start a line: closing punctuation, small kana, the
// prolongation and iteration marks.
constexpr std::u32string_view kClosing =
    U"、。，．：；？！）〕］｝〉》」』】〙〗〟’”…‥・ー々ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョ"
    U"ヮヵヶ"
    U"ｰ｡｣､,.!?:;)]}%";
// What may not end a line: opening punctuation.
constexpr std::u32string_view kOpening = U"（〔［｛〈《「『【〘〖〝‘“([{";

enum class Kind : std::uint8_t { space, wide, word, closing, opening };

struct Unit {
    std::size_t begin, end;  // bytes of the line
    int width;
    Kind kind;
};

Kind kind_of(char32_t c) noexcept {
    if (c == U' ' || c == U'\t' || c == 0x3000) return Kind::space;
    if (kClosing.find(c) != std::u32string_view::npos) return Kind::closing;
    if (kOpening.find(c) != std::u32string_view::npos) return Kind::opening;
    if (is_wide(c) && !is_hangul(c)) return Kind::wide;
    return Kind::word;
}

char32_t utf8_code_point(std::string_view s) noexcept {
    const auto b = [&](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(s[i]));
    };
    if (s.empty()) return 0xFFFD;
    const char32_t lead = b(0);
    if (lead < 0x80) return lead;
    if (lead >= 0xF0 && s.size() >= 4) {
        return ((lead & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
    if (lead >= 0xE0 && s.size() >= 3)
        return ((lead & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    if (lead >= 0xC0 && s.size() >= 2) return ((lead & 0x1F) << 6) | (b(1) & 0x3F);
    return 0xFFFD;
}

// The length of a tag at the start of `s` that renderers do not draw
// ({...}, or <...> starting with a letter or /), or 0.
std::size_t markup_length(std::string_view s) noexcept {
    if (s.starts_with('{')) {
        const std::size_t close = s.find('}');
        return close == std::string_view::npos ? 0 : close + 1;
    }
    if (s.size() > 2 && s[0] == '<' &&
        (s[1] == '/' || (s[1] >= 'a' && s[1] <= 'z') || (s[1] >= 'A' && s[1] <= 'Z'))) {
        const std::size_t close = s.find('>');
        return close == std::string_view::npos ? 0 : close + 1;
    }
    return 0;
}

// The line's drawn characters, in parts between the \N it holds.
template <class Visit>
void for_each_part(std::string_view line, const Codec& codec, Visit visit) {
    std::vector<Unit> units;
    std::size_t i = 0;
    while (i < line.size()) {
        const std::string_view rest = line.substr(i);
        if (rest.starts_with("\\N")) {
            visit(units);
            units.clear();
            i += 2;
            continue;
        }
        if (rest.starts_with("\\n") || rest.starts_with("\\h")) {
            if (rest[1] == 'h') units.push_back({i, i + 2, kAsciiWidths[0], Kind::word});
            i += 2;
            continue;
        }
        if (const std::size_t tag = markup_length(rest)) {
            i += tag;
            continue;
        }
        const auto byte = static_cast<unsigned char>(line[i]);
        std::size_t length = 1;
        char32_t c = byte;
        if (byte >= 0x80 || codec.stepping == Stepping::utf16le ||
            codec.stepping == Stepping::utf16be) {
            length = std::max<std::size_t>(1, character_length(codec, rest));
            c = codec.stepping == Stepping::utf8
                    ? utf8_code_point(rest.substr(0, length))
                    : utf8_code_point(decode_to_utf8(codec, rest.substr(0, length)));
        }
        if (c != U'\r' && c != U'\n')
            units.push_back({i, i + length, character_width(c), kind_of(c)});
        i += length;
    }
    visit(units);
}

// Whether a line may start at units[i] (i > 0).
bool may_break_before(const std::vector<Unit>& units, std::size_t i) noexcept {
    const Kind before = units[i - 1].kind, after = units[i].kind;
    if (after == Kind::space) return false;
    if (before == Kind::space) return true;
    if (after == Kind::closing || before == Kind::opening) return false;
    return before == Kind::wide || after == Kind::wide ||
           (before == Kind::closing && units[i - 1].width == kWide);
}

struct Cost {
    std::size_t lines = 0;
    std::int64_t widest = 0;
    std::int64_t squares = 0;
    bool operator<(const Cost& other) const noexcept {
        if (lines != other.lines) return lines < other.lines;
        if (widest != other.widest) return widest < other.widest;
        return squares < other.squares;
    }
};

void break_part(const std::vector<Unit>& units, std::int64_t room, std::vector<std::size_t>& out) {
    const std::size_t n = units.size();
    std::int64_t total = 0;
    for (const Unit& unit : units) total += unit.width;
    if (n < 2 || total <= room) return;
    // Where a line may start: 0, the allowed breaks, and inside a stretch
    // between two of them that is too wide for a line, any character.
    std::vector<std::size_t> starts = {0};
    const auto add_stretch = [&](std::size_t from, std::size_t to) {
        std::int64_t width = 0;
        for (std::size_t k = from; k < to; ++k)
            width += units[k].kind == Kind::space ? 0 : units[k].width;
        if (width <= room) return;
        for (std::size_t k = from + 1; k < to; ++k) {
            if (units[k].kind != Kind::space && units[k - 1].kind != Kind::space)
                starts.push_back(k);
        }
    };
    for (std::size_t i = 1; i < n; ++i) {
        if (!may_break_before(units, i)) continue;
        add_stretch(starts.back(), i);
        starts.push_back(i);
    }
    add_stretch(starts.back(), n);
    std::sort(starts.begin(), starts.end());
    const std::size_t m = starts.size();
    // Widths from the start of the part, to measure a line in one step.
    std::vector<std::int64_t> before(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) before[i + 1] = before[i] + units[i].width;
    const auto width = [&](std::size_t from, std::size_t to) {
        while (to > from && units[to - 1].kind == Kind::space) --to;  // trailing spaces are dropped
        return before[to] - before[from];
    };
    // best[j]: the best way to set the units before starts[j] (j == m: all).
    std::vector<Cost> best(m + 1);
    std::vector<std::size_t> from(m + 1, 0);
    const Cost none{std::numeric_limits<std::size_t>::max(), 0, 0};
    for (std::size_t j = 1; j <= m; ++j) {
        const std::size_t end = j == m ? n : starts[j];
        best[j] = none;
        for (std::size_t k = j; k-- > 0;) {
            if (best[k].lines == none.lines) continue;
            const std::int64_t w = width(starts[k], end);
            // A line too wide is taken only when it is one unbreakable unit.
            if (w > room && !(j == k + 1)) break;
            Cost cost{best[k].lines + 1, std::max(best[k].widest, w),
                      best[k].squares + w / 16 * (w / 16)};
            if (w > room) cost.lines += n;  // the last resort
            if (cost < best[j]) {
                best[j] = cost;
                from[j] = k;
            }
        }
    }
    std::vector<std::size_t> chosen;
    for (std::size_t j = m; j > 0; j = from[j]) {
        if (from[j] > 0) chosen.push_back(starts[from[j]]);
    }
    for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) out.push_back(units[*it].begin);
}

}  // namespace

int character_width(char32_t c) noexcept {
    if (c >= 0x20 && c <= 0x7E) return kAsciiWidths[c - 0x20];
    if (c < 0x20 || (c >= 0x300 && c <= 0x36F) || c == 0x200B || c == 0xFEFF) return 0;
    if (is_wide(c) || c == 0x3000) return kWide;
    if (c == 0x2014 || c == 0x2015 || c == 0x2026) return kWide;
    if (c >= 0x2000 && c <= 0x206F) return 500;
    return 600;
}

std::int64_t line_room(double font_size) noexcept {
    // 512 wide for 288 high is 16:9; margins of 10 of 384 are 13.3 of 512.
    constexpr double kRoom = (512.0 - 2 * 10.0 * 512.0 / 384.0 - 2 * 2.0) * 0.97;
    if (!(font_size > 0)) return std::numeric_limits<std::int64_t>::max();
    const double room = kRoom / font_size * 1000.0;
    return room >= 1e15 ? std::numeric_limits<std::int64_t>::max()
                        : static_cast<std::int64_t>(room);
}

std::int64_t line_width(std::string_view line, const Codec& codec) {
    std::int64_t widest = 0;
    for_each_part(line, codec, [&](const std::vector<Unit>& units) {
        std::int64_t width = 0;
        for (const Unit& unit : units) width += unit.width;
        widest = std::max(widest, width);
    });
    return widest;
}

std::vector<std::size_t> line_breaks(std::string_view line, const Codec& codec, std::int64_t room) {
    std::vector<std::size_t> breaks;
    // A line of fewer bytes than the room holds of the widest character fits.
    if (static_cast<std::int64_t>(line.size()) * 900 <= room) return breaks;
    for_each_part(line, codec,
                  [&](const std::vector<Unit>& units) { break_part(units, room, breaks); });
    return breaks;
}

}  // namespace bigsub
