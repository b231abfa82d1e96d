#include "core/codecs/codec.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/codecs/code_page_tables.h"
#include "core/codecs/encoding.h"
#include "core/codecs/gbk_table.h"
#include "core/codecs/utf8.h"
#include "core/text/ascii.h"

namespace bigsub {
namespace {

using utf8::kReplacement;

std::uint8_t byte_at(std::string_view bytes, std::size_t i) noexcept {
    return static_cast<std::uint8_t>(bytes[i]);
}

bool any_high_lead(std::uint8_t b) noexcept {
    return b >= 0x81 && b <= 0xFE;
}
bool shift_jis_lead(std::uint8_t b) noexcept {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
bool big5_trail(std::uint8_t b) noexcept {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE);
}
bool shift_jis_trail(std::uint8_t b) noexcept {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}
bool euc_kr_trail(std::uint8_t b) noexcept {
    return (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A) || (b >= 0x81 && b <= 0xFE);
}
bool gb_trail(std::uint8_t b) noexcept {
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

// JIS X 0208's rows, without the NEC and IBM rows and the user's.
bool shift_jis_strict(std::uint8_t lead, std::uint8_t) noexcept {
    return (lead >= 0x81 && lead <= 0x84) || (lead >= 0x88 && lead <= 0x9F) ||
           (lead >= 0xE0 && lead <= 0xEA);
}
// Without the user's area below A1 and the extensions from FA on.
bool big5_strict(std::uint8_t lead, std::uint8_t) noexcept {
    return lead >= 0xA1 && lead <= 0xF9;
}
// KS X 1001 alone: the extended Hangul have bytes below A1.
bool euc_kr_strict(std::uint8_t lead, std::uint8_t trail) noexcept {
    return lead >= 0xA1 && trail >= 0xA1;
}
bool any_pair(std::uint8_t, std::uint8_t) noexcept {
    return true;
}

}  // namespace

// A double-byte code page: which bytes lead, which trail, and the table
// (the Windows code page's, as files made on Windows use it). What BigSub
// writes keeps to the strict page players decode with: its pairs, and the
// exceptions where it writes a character otherwise.
struct PairRule {
    const std::uint16_t* table;
    bool (*is_lead)(std::uint8_t);
    bool (*is_trail)(std::uint8_t);
    bool (*is_strict)(std::uint8_t lead, std::uint8_t trail);
    std::span<const StrictPair> strict_exceptions;
};

namespace {

const PairRule kGbPairs = {nullptr, any_high_lead, gb_trail, any_pair, {}};
const PairRule kBig5 = {
    kBig5Pairs, any_high_lead, big5_trail, big5_strict, {kBig5Strict, kBig5StrictCount}};
const PairRule kShiftJis = {kShiftJisPairs,
                            shift_jis_lead,
                            shift_jis_trail,
                            shift_jis_strict,
                            {kShiftJisStrict, kShiftJisStrictCount}};
const PairRule kEucKr = {
    kEucKrPairs, any_high_lead, euc_kr_trail, euc_kr_strict, {kEucKrStrict, kEucKrStrictCount}};

// One row per code page, in the order of the encodings (codec_of finds a
// row by its place): a new single-byte one is its row here and its line in
// scripts/make-code-page-tables, which writes its table.
const Codec kCodecs[] = {
    // encoding, name, aliases, BOM, stepping, script, folds full width, Windows's number
    {Encoding::gbk, "GBK", "cp936 gb2312 euc-cn", "", Stepping::gbk_pairs, Script::chinese, true,
     936, nullptr, &kGbPairs},
    {Encoding::utf8, "UTF-8", "utf8", "", Stepping::utf8, Script::any, false, 0},
    {Encoding::utf8_bom, "UTF-8 with BOM", "utf-8-sig", "\xEF\xBB\xBF", Stepping::utf8, Script::any,
     false, 0},
    {Encoding::utf16le, "UTF-16LE", "utf-16 ucs-2le", "\xFF\xFE", Stepping::utf16le, Script::any,
     false, 0},
    {Encoding::utf16be, "UTF-16BE", "ucs-2be", "\xFE\xFF", Stepping::utf16be, Script::any, false,
     0},
    {Encoding::gb18030, "GB18030", "cp54936", "", Stepping::gb18030, Script::chinese, true, 54936,
     nullptr, &kGbPairs},
    {Encoding::big5, "Big5", "cp950 big5-tw", "", Stepping::double_byte, Script::chinese, false,
     950, nullptr, &kBig5},
    {Encoding::shift_jis, "Shift_JIS", "sjis cp932 windows-31j", "", Stepping::double_byte,
     Script::japanese, false, 932, nullptr, &kShiftJis},
    {Encoding::euc_kr, "EUC-KR", "cp949 uhc ks_c_5601-1987", "", Stepping::double_byte,
     Script::korean, false, 949, nullptr, &kEucKr},
    {Encoding::windows_1250, "windows-1250", "cp1250", "", Stepping::single_byte,
     Script::latin_central, false, 1250, kWindows1250High},
    {Encoding::windows_1251, "windows-1251", "cp1251", "", Stepping::single_byte, Script::cyrillic,
     false, 1251, kWindows1251High},
    {Encoding::windows_1252, "windows-1252", "cp1252 latin1 iso-8859-1", "", Stepping::single_byte,
     Script::latin_west, false, 1252, kWindows1252High},
    {Encoding::windows_1253, "windows-1253", "cp1253", "", Stepping::single_byte, Script::greek,
     false, 1253, kWindows1253High},
    {Encoding::windows_1254, "windows-1254", "cp1254", "", Stepping::single_byte,
     Script::latin_turkish, false, 1254, kWindows1254High},
    {Encoding::windows_1255, "windows-1255", "cp1255", "", Stepping::single_byte, Script::hebrew,
     false, 1255, kWindows1255High},
    {Encoding::windows_1256, "windows-1256", "cp1256", "", Stepping::single_byte, Script::arabic,
     false, 1256, kWindows1256High},
    {Encoding::windows_1257, "windows-1257", "cp1257", "", Stepping::single_byte,
     Script::latin_baltic, false, 1257, kWindows1257High},
    {Encoding::windows_1258, "windows-1258", "cp1258", "", Stepping::single_byte,
     Script::latin_vietnamese, false, 1258, kWindows1258High},
    {Encoding::iso_8859_2, "ISO-8859-2", "latin2", "", Stepping::single_byte, Script::latin_central,
     false, 0, kIso88592High},
    {Encoding::iso_8859_5, "ISO-8859-5", "cyrillic", "", Stepping::single_byte, Script::cyrillic,
     false, 0, kIso88595High},
    {Encoding::iso_8859_7, "ISO-8859-7", "greek", "", Stepping::single_byte, Script::greek, false,
     0, kIso88597High},
    {Encoding::iso_8859_8, "ISO-8859-8", "hebrew", "", Stepping::single_byte, Script::hebrew, false,
     0, kIso88598High},
    {Encoding::iso_8859_9, "ISO-8859-9", "latin5", "", Stepping::single_byte, Script::latin_turkish,
     false, 0, kIso88599High},
    {Encoding::iso_8859_15, "ISO-8859-15", "latin9", "", Stepping::single_byte, Script::latin_west,
     false, 0, kIso885915High},
    {Encoding::koi8_r, "KOI8-R", "koi8", "", Stepping::single_byte, Script::cyrillic, false, 0,
     kKoi8RHigh},
    {Encoding::koi8_u, "KOI8-U", "", "", Stepping::single_byte, Script::cyrillic, false, 0,
     kKoi8UHigh},
};

const PairRule& pair_rule(Encoding encoding) noexcept {
    const PairRule* rule = codec_of(encoding).pairs;
    return rule != nullptr ? *rule : kGbPairs;
}

char32_t pair_character(const std::uint16_t* table, std::uint8_t lead, std::uint8_t trail) {
    if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE) return kReplacement;
    const std::uint16_t mapped = table[(lead - 0x81) * kPairTrails + (trail - 0x40)];
    return mapped == 0 ? kReplacement : mapped;
}

char32_t gbk_character(std::uint8_t lead, std::uint8_t trail) noexcept {
    // 0x80 and 0xFF lead no GBK character, though the pair rule steps over them.
    if (lead < 0x81 || lead > 0xFE || !gb_trail(trail)) return kReplacement;
    const std::size_t place = trail - 0x40 - (trail > 0x7F ? 1 : 0);
    const std::uint16_t mapped = kGbkToUnicode[(lead - 0x81) * kGbkTrails + place];
    return mapped == 0 ? kReplacement : mapped;
}

// GB18030's two bytes: GBK's character, or one of those GB18030 adds.
char32_t gb18030_pair(std::uint8_t lead, std::uint8_t trail) noexcept {
    const char32_t c = gbk_character(lead, trail);
    if (c != kReplacement || lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE) return c;
    const auto index = static_cast<std::uint16_t>((lead - 0x81) * kPairTrails + (trail - 0x40));
    const PairAddition* const end = kGb18030Additions + kGb18030AdditionCount;
    const PairAddition* const found = std::lower_bound(
        kGb18030Additions, end, index,
        [](const PairAddition& addition, std::uint16_t at) { return addition.index < at; });
    return found != end && found->index == index ? found->code_point : kReplacement;
}

char32_t double_byte_character(Encoding encoding, std::uint8_t lead, std::uint8_t trail) {
    return encoding == Encoding::gb18030 ? gb18030_pair(lead, trail)
                                         : pair_character(pair_rule(encoding).table, lead, trail);
}

// GB18030's two bytes for `c` among those it adds to GBK.
bool append_gb18030_addition(char32_t c, std::string& out) {
    for (std::size_t k = 0; k < kGb18030AdditionCount; ++k) {
        if (kGb18030Additions[k].code_point != c) continue;
        out += static_cast<char>(0x81 + kGb18030Additions[k].index / kPairTrails);
        out += static_cast<char>(0x40 + kGb18030Additions[k].index % kPairTrails);
        return true;
    }
    return false;
}

bool is_gb18030_four(std::string_view s, std::size_t i) noexcept {
    if (s.size() - i < 4) return false;
    const auto b1 = byte_at(s, i), b2 = byte_at(s, i + 1), b3 = byte_at(s, i + 2),
               b4 = byte_at(s, i + 3);
    return any_high_lead(b1) && b2 >= 0x30 && b2 <= 0x39 && any_high_lead(b3) && b4 >= 0x30 &&
           b4 <= 0x39;
}

char32_t gb18030_four(std::string_view s, std::size_t i) noexcept {
    const std::uint32_t linear = (byte_at(s, i) - 0x81) * 12600u +
                                 (byte_at(s, i + 1) - 0x30) * 1260u +
                                 (byte_at(s, i + 2) - 0x81) * 10u + (byte_at(s, i + 3) - 0x30);
    // Beyond the Basic Multilingual Plane the sequences run on in order.
    constexpr std::uint32_t kSupplementary = 189000;  // 90 30 81 30
    if (linear >= kSupplementary) {
        const std::uint32_t c = 0x10000 + (linear - kSupplementary);
        return c <= 0x10FFFF ? c : kReplacement;
    }
    for (std::size_t r = 0; r < kGb18030RangeCount; ++r) {
        const Gb18030Range& range = kGb18030Ranges[r];
        if (linear >= range.linear && linear < range.linear + range.count) {
            return range.code_point + (linear - range.linear);
        }
    }
    return kReplacement;
}

void append_gb18030_four(char32_t c, std::string& out) {
    std::uint32_t linear = 0;
    bool found = false;
    if (c >= 0x10000) {
        linear = 189000 + (c - 0x10000);
        found = true;
    } else {
        for (std::size_t r = 0; r < kGb18030RangeCount && !found; ++r) {
            const Gb18030Range& range = kGb18030Ranges[r];
            if (c >= range.code_point && c < range.code_point + range.count) {
                linear = range.linear + (c - range.code_point);
                found = true;
            }
        }
    }
    out += static_cast<char>(0x81 + linear / 12600);
    out += static_cast<char>(0x30 + linear / 1260 % 10);
    out += static_cast<char>(0x81 + linear / 10 % 126);
    out += static_cast<char>(0x30 + linear % 10);
}

// The pair of a double-byte table that decodes to `c`, looked up by a scan:
// only the few characters BigSub inserts are ever encoded.
bool append_from_pairs(const std::uint16_t* table, std::size_t trails, std::uint8_t first_trail,
                       bool skip_7f, char32_t c, std::string& out,
                       bool (*allowed)(std::uint8_t, std::uint8_t) = any_pair) {
    for (std::size_t k = 0; k < kPairLeads * trails; ++k) {
        if (table[k] != c) continue;
        const std::size_t place = k % trails;
        auto trail = static_cast<std::uint8_t>(first_trail + place);
        if (skip_7f && trail >= 0x7F) ++trail;
        const auto lead = static_cast<std::uint8_t>(0x81 + k / trails);
        if (!allowed(lead, trail)) continue;
        out += static_cast<char>(lead);
        out += static_cast<char>(trail);
        return true;
    }
    return false;
}

// `c` in the strict page of a double-byte code page.
bool append_strict(const PairRule& rule, char32_t c, std::string& out) {
    const auto exceptions = rule.strict_exceptions;
    const auto found =
        std::lower_bound(exceptions.begin(), exceptions.end(), c,
                         [](const StrictPair& pair, char32_t at) { return pair.code_point < at; });
    if (found == exceptions.end() || found->code_point != c) {
        return append_from_pairs(rule.table, kPairTrails, 0x40, false, c, out, rule.is_strict);
    }
    if (found->index == kNoPair) return false;
    out += static_cast<char>(0x81 + found->index / kPairTrails);
    out += static_cast<char>(0x40 + found->index % kPairTrails);
    return true;
}

}  // namespace

std::span<const Codec> all_codecs() noexcept {
    return kCodecs;
}

const Codec& codec_of(Encoding encoding) noexcept {
    return kCodecs[static_cast<std::size_t>(encoding)];
}

std::string code_page_list() {
    std::string list;
    for (const Codec& codec : kCodecs) {
        if (codec.encoding == Encoding::utf8_bom) continue;
        if (!list.empty()) list += ", ";
        list += codec.name;
    }
    return list;
}

const Codec* codec_named(std::string_view name) noexcept {
    // Compared without case, "-" or "_": "utf_8", "UTF8" and "utf-8" are one.
    const auto same = [](std::string_view a, std::string_view b) {
        std::size_t i = 0, j = 0;
        for (;;) {
            while (i < a.size() && (a[i] == '-' || a[i] == '_')) ++i;
            while (j < b.size() && (b[j] == '-' || b[j] == '_')) ++j;
            if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
            if (ascii::to_lower(a[i++]) != ascii::to_lower(b[j++])) return false;
        }
    };
    for (const Codec& codec : kCodecs) {
        if (same(codec.name, name)) return &codec;
        for (std::string_view aliases = codec.aliases; !aliases.empty();) {
            const std::size_t end = std::min(aliases.find(' '), aliases.size());
            if (same(aliases.substr(0, end), name)) return &codec;
            aliases.remove_prefix(std::min(end + 1, aliases.size()));
        }
    }
    return nullptr;
}

std::size_t character_length(const Codec& codec, std::string_view s) noexcept {
    if (s.empty()) return 0;
    const std::uint8_t b = byte_at(s, 0);
    switch (codec.stepping) {
        case Stepping::gbk_pairs:
            return b >= 0x80 && s.size() > 1 ? 2 : 1;
        case Stepping::gb18030:
            if (is_gb18030_four(s, 0)) return 4;
            [[fallthrough]];
        case Stepping::double_byte: {
            const PairRule rule = pair_rule(codec.encoding);
            return rule.is_lead(b) && s.size() > 1 && rule.is_trail(byte_at(s, 1)) ? 2 : 1;
        }
        case Stepping::single_byte:
            return 1;
        case Stepping::utf8: {
            if (b < 0x80) return 1;
            const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            for (std::size_t k = 1; k < length; ++k) {
                if (k >= s.size() || (byte_at(s, k) & 0xC0) != 0x80) return k;
            }
            return length;
        }
        case Stepping::utf16le:
        case Stepping::utf16be:
            return s.size() >= 2 ? 2 : 1;
    }
    return 1;
}

CharacterRead read_character(const Codec& codec, std::string_view s) noexcept {
    const std::uint8_t b = byte_at(s, 0);
    const CharacterRead none = {kReplacement, 1};
    switch (codec.stepping) {
        case Stepping::utf8: {
            const utf8::Read r = utf8::read(s, 0);
            return r.length == 0 ? none : CharacterRead{r.c, r.length};
        }
        case Stepping::utf16le:
        case Stepping::utf16be: {
            if (s.size() < 2) return none;
            const bool be = codec.stepping == Stepping::utf16be;
            const char32_t unit = be ? (b << 8 | byte_at(s, 1)) : (byte_at(s, 1) << 8 | b);
            return {unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit, 2};
        }
        case Stepping::single_byte: {
            if (b < 0x80) return {b, 1};
            const std::uint16_t c = codec.high[b - 0x80];
            return {c == 0 ? kReplacement : c, 1};
        }
        default:
            break;
    }
    if (b < 0x80) return {b, 1};
    if (codec.stepping == Stepping::gb18030) {
        if (is_gb18030_four(s, 0)) {
            const char32_t c = gb18030_four(s, 0);
            return c == kReplacement ? none : CharacterRead{c, 4};
        }
        if (b == 0x80) return {0x20AC, 1};
    }
    if (codec.encoding == Encoding::shift_jis && b >= 0xA1 && b <= 0xDF) {
        return {static_cast<char32_t>(0xFF61 + (b - 0xA1)), 1};  // half-width katakana
    }
    if (s.size() < 2) return none;
    const std::uint8_t trail = byte_at(s, 1);
    char32_t c = kReplacement;
    if (codec.stepping == Stepping::gbk_pairs) {
        c = gbk_character(b, trail);
    } else {
        const PairRule rule = pair_rule(codec.encoding);
        if (rule.is_lead(b) && rule.is_trail(trail))
            c = double_byte_character(codec.encoding, b, trail);
    }
    return c == kReplacement ? none : CharacterRead{c, 2};
}

std::string decode_to_utf8(const Codec& codec, std::string_view bytes) {
    switch (codec.stepping) {
        case Stepping::utf8:
            return std::string(bytes);
        case Stepping::utf16le:
        case Stepping::utf16be:
            return utf16_to_utf8(bytes, codec.stepping == Stepping::utf16be).text;
        case Stepping::gbk_pairs:
            return gbk_to_utf8(bytes);
        default:
            break;
    }
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    const std::uint16_t* high = codec.high;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::uint8_t b = byte_at(bytes, i);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        char32_t c = kReplacement;
        std::size_t length = 1;
        if (high != nullptr) {
            if (high[b - 0x80] != 0) c = high[b - 0x80];
        } else if (codec.stepping == Stepping::gb18030 && is_gb18030_four(bytes, i)) {
            c = gb18030_four(bytes, i);
            length = 4;
        } else {
            length = character_length(codec, bytes.substr(i));
            if (length == 2) {
                c = double_byte_character(codec.encoding, b, byte_at(bytes, i + 1));
            } else if (codec.encoding == Encoding::shift_jis && b >= 0xA1 && b <= 0xDF) {
                c = 0xFF61 + (b - 0xA1);  // half-width katakana stand alone
            } else if (codec.stepping == Stepping::gb18030 && b == 0x80) {
                c = 0x20AC;
            }
        }
        utf8::append(c, out);
        i += length;
    }
    return out;
}

std::optional<std::string> encode_from_utf8(const Codec& codec, std::string_view text) {
    if (!is_valid_utf8(text)) return std::nullopt;
    std::string out;
    switch (codec.stepping) {
        case Stepping::utf8:
            return std::string(text);
        case Stepping::utf16le:
        case Stepping::utf16be:
            append_utf16(text, codec.stepping == Stepping::utf16be, out);
            return out;
        default:
            break;
    }
    const std::uint16_t* high = codec.high;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = utf8::next(text, i);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        bool found = false;
        if (high != nullptr) {
            for (std::size_t b = 0; b < 128 && !found; ++b) {
                if (high[b] == c) {
                    out += static_cast<char>(0x80 + b);
                    found = true;
                }
            }
        } else if (codec.stepping == Stepping::gbk_pairs) {
            found = append_from_pairs(kGbkToUnicode, kGbkTrails, 0x40, true, c, out);
        } else if (codec.stepping == Stepping::gb18030) {
            // Every character has its bytes: two when GBK or the additions
            // have it, else four.
            if (!append_from_pairs(kGbkToUnicode, kGbkTrails, 0x40, true, c, out) &&
                !append_gb18030_addition(c, out)) {
                append_gb18030_four(c, out);
            }
            found = true;
        } else {
            found = append_strict(pair_rule(codec.encoding), c, out);
            if (!found && codec.encoding == Encoding::shift_jis && c >= 0xFF61 && c <= 0xFF9F) {
                out += static_cast<char>(0xA1 + (c - 0xFF61));
                found = true;
            }
        }
        if (!found) return std::nullopt;
    }
    return out;
}

bool is_well_formed(const Codec& codec, std::string_view bytes) noexcept {
    switch (codec.stepping) {
        case Stepping::utf8:
            return is_valid_utf8(bytes);
        case Stepping::utf16le:
        case Stepping::utf16be:
            return bytes.size() % 2 == 0;
        case Stepping::single_byte: {
            const std::uint16_t* high = codec.high;
            for (const char c : bytes) {
                if (ascii::is_high(c) && high[static_cast<std::uint8_t>(c) - 0x80] == 0)
                    return false;
            }
            return true;
        }
        default:
            break;
    }
    for (std::size_t i = 0; i < bytes.size();) {
        const std::uint8_t b = byte_at(bytes, i);
        if (b < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = character_length(codec, bytes.substr(i));
        if (length == 1) {
            const bool kana = codec.encoding == Encoding::shift_jis && b >= 0xA1 && b <= 0xDF;
            const bool euro = codec.stepping == Stepping::gb18030 && b == 0x80;
            if (!kana && !euro) return false;
        } else if (length == 2) {
            const std::uint8_t trail = byte_at(bytes, i + 1);
            const char32_t c = codec.stepping == Stepping::gbk_pairs
                                   ? (gb_trail(trail) ? gbk_character(b, trail) : kReplacement)
                                   : double_byte_character(codec.encoding, b, trail);
            if (c == kReplacement) return false;
        }
        i += length;
    }
    return true;
}

}  // namespace bigsub
