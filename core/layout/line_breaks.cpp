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

// What may not start a line beyond ASCII (kind_of has ASCII's): closing
// punctuation, small kana, the prolongation and iteration marks.
constexpr std::u32string_view kClosing =
    U"、。，．：；？！）〕］｝〉》」』】〙〗〟’”…‥・ー々ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョ"
    U"ヮヵヶ"
    U"ｰ｡｣､";
// What may not end a line: opening punctuation.
constexpr std::u32string_view kOpening = U"（〔［｛〈《「『【〘〖〝‘“";

enum class Kind : std::uint8_t { space, wide, word, closing, opening };

struct Unit {
    std::size_t begin, end;  // bytes of the line
    int width;
    Kind kind;
};

Kind kind_of(char32_t c) noexcept {
    if (c == U' ' || c == U'\t' || c == 0x3000) return Kind::space;
    if (c < 0x80) {
        if (std::string_view(",.!?:;)]}%").find(static_cast<char>(c)) != std::string_view::npos) {
            return Kind::closing;
        }
        return c == '(' || c == '[' || c == '{' ? Kind::opening : Kind::word;
    }
    const bool punctuation_or_kana = (c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x30FF) ||
                                     (c >= 0xFF00 && c <= 0xFF65);
    if (!punctuation_or_kana) return is_wide(c) && !is_hangul(c) ? Kind::wide : Kind::word;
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

// The line's characters: where each starts, and what it is. A code page's
// text is decoded once, a character at a time only when the two do not pair.
void characters_of(std::string_view line, const Codec& codec, std::vector<std::size_t>& starts,
                   std::u32string& points) {
    const bool utf16 = codec.stepping == Stepping::utf16le || codec.stepping == Stepping::utf16be;
    starts.reserve(line.size() + 1);
    points.reserve(line.size());
    for (std::size_t i = 0; i < line.size();) {
        starts.push_back(i);
        if (static_cast<unsigned char>(line[i]) < 0x80 && !utf16) {
            ++i;
        } else if (codec.stepping == Stepping::gbk_pairs) {
            i += i + 1 < line.size() ? 2 : 1;
        } else {
            i += std::max<std::size_t>(1, character_length(codec, line.substr(i)));
        }
    }
    starts.push_back(line.size());
    const Codec& utf8_codec = codec_of(Encoding::utf8);
    const std::string decoded =
        codec.stepping == Stepping::utf8 ? std::string() : decode_to_utf8(codec, line);
    const std::string_view utf8 = codec.stepping == Stepping::utf8 ? line : decoded;
    for (std::size_t k = 0; k < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[k]);
        const std::size_t length =
            lead < 0x80 ? 1
                        : std::max<std::size_t>(1, character_length(utf8_codec, utf8.substr(k)));
        points.push_back(utf8_code_point(utf8.substr(k, length)));
        k += length;
    }
    if (points.size() + 1 == starts.size() && !utf16) return;
    points.clear();
    for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
        const std::string_view bytes = line.substr(starts[k], starts[k + 1] - starts[k]);
        points.push_back(utf8_code_point(decode_to_utf8(codec, bytes)));
    }
}

// The line's drawn characters, in parts between the \N it holds.
template <class Visit>
void for_each_part(std::string_view line, const Codec& codec, Visit visit) {
    std::vector<std::size_t> starts;
    std::u32string points;
    characters_of(line, codec, starts, points);
    std::vector<Unit> units;
    units.reserve(points.size());
    std::size_t skip_to = 0;  // the end of markup being passed over
    for (std::size_t k = 0; k < points.size(); ++k) {
        const std::size_t i = starts[k];
        if (i < skip_to) continue;
        const std::string_view rest = line.substr(i);
        if (rest.starts_with("\\N")) {
            visit(units);
            units.clear();
            skip_to = i + 2;
            continue;
        }
        if (rest.starts_with("\\n") || rest.starts_with("\\h")) {
            if (rest[1] == 'h') units.push_back({i, i + 2, kAsciiWidths[0], Kind::word});
            skip_to = i + 2;
            continue;
        }
        if (const std::size_t tag = markup_length(rest)) {
            skip_to = i + tag;
            continue;
        }
        const char32_t c = points[k];
        if (c != U'\r' && c != U'\n')
            units.push_back({i, starts[k + 1], character_width(c), kind_of(c)});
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
    // Lines as full as `limit` lets them be, from the first: how many, and
    // (into `chosen`) where each after the first starts. A unit too wide for
    // a line of its own gets one anyway.
    const auto pack = [&](std::int64_t limit, std::vector<std::size_t>* chosen) {
        std::size_t lines = 1, from = 0;
        for (std::size_t j = 1; j <= m;) {
            const std::size_t end = j == m ? n : starts[j];
            if (j == from + 1 || width(starts[from], end) <= limit) {
                ++j;
                continue;
            }
            from = j - 1;
            if (chosen != nullptr) chosen->push_back(starts[from]);
            ++lines;
        }
        return lines;
    };
    // The fewest lines; then the narrowest width that still gives that many,
    // so that the lines come out as even as the breaks allow.
    const std::size_t lines = pack(room, nullptr);
    std::int64_t low = std::min<std::int64_t>(room, total / static_cast<std::int64_t>(lines));
    std::int64_t high = room;
    if (lines == 2) {
        // Two lines, the common case: the narrowest wider line of any break.
        for (std::size_t j = 1; j < m; ++j) {
            const std::int64_t wider = std::max(width(0, starts[j]), width(starts[j], n));
            if (wider <= room) high = std::min(high, wider);
        }
        low = high;
    }
    while (low < high) {
        const std::int64_t middle = low + (high - low) / 2;
        if (pack(middle, nullptr) <= lines) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    std::vector<std::size_t> chosen;
    pack(high, &chosen);
    for (const std::size_t start : chosen) out.push_back(units[start].begin);
}

// Whether the line fits even when its markup is drawn as text and every
// character beyond ASCII is as wide as the widest: most lines do, and are
// passed without decoding a character.
bool fits_for_sure(std::string_view line, const Codec& codec, std::int64_t room) noexcept {
    constexpr int kWidest = 860;
    std::int64_t width = 0;
    for (std::size_t i = 0; i < line.size();) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (byte < 0x80 && codec.stepping != Stepping::utf16le &&
            codec.stepping != Stepping::utf16be) {
            width += byte >= 0x20 && byte < 0x7F ? kAsciiWidths[byte - 0x20] : 0;
            ++i;
        } else {
            width += kWidest;
            // A GBK pair and a UTF-8 sequence tell their length by their first byte.
            if (codec.stepping == Stepping::gbk_pairs) {
                i += 2;
            } else if (codec.stepping == Stepping::utf8) {
                i += byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            } else {
                i += std::max<std::size_t>(1, character_length(codec, line.substr(i)));
            }
        }
        if (width > room) return false;
    }
    return true;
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
    if (fits_for_sure(line, codec, room)) return breaks;
    for_each_part(line, codec,
                  [&](const std::vector<Unit>& units) { break_part(units, room, breaks); });
    return breaks;
}

}  // namespace bigsub
