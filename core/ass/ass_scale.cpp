#include "core/ass/ass_scale.h"

#include <array>
#include <cmath>
#include <vector>

#include "core/codecs/codec.h"
#include "core/text/ascii.h"
#include "core/text/line_reader.h"

namespace bigsub {
namespace {

// The record of a scale, as comment lines directly after the [Script Info]
// line (renderers and editors skip lines starting with ';'):
//
//   ; BigSub scale 150%, outline 3, shadow 1, box, margin 40 (...)
//   ; BigSub was 20,2,2,10,32,2.5
//
// The first line holds the percentage and the look that were applied (any of
// ", outline W", ", shadow D", ", box" or ", opaque box", ", margin M"),
// then a note in parentheses. The "was" lines hold, comma-separated and in
// the order they appear, the original text of every value that was changed:
// per style line its Fontsize, Outline, Shadow, MarginV fields (and with a
// box BorderStyle, OutlineColour or TertiaryColour, BackColour) as the style
// Format orders them, and each \fs, \bord, \shad (\xbord, ...) override's
// number. Undoing finds the same values again in the scaled script, checks
// that each still holds what the scale wrote, and puts the original text back.
constexpr std::string_view kRecordHead = "; BigSub scale ";
constexpr std::string_view kRecordValues = "; BigSub was ";
constexpr std::string_view kRecordNote = " (bigsub-cli --undo gives back the original)";
constexpr std::size_t kValuesPerLine = 40;

// ---- Characters. In a double-byte code page (GBK, Big5, Shift_JIS) a lead
// byte takes a trail byte that may be '\', '{' or '}', so an event's text is
// walked character by character in the file's codec. CR, LF and ',' are
// trail bytes of no code page, so lines and fields are cut on bytes alone.
std::size_t char_length(std::string_view text, std::size_t i, const Codec& codec) noexcept {
    const std::size_t length = character_length(codec, text.substr(i));
    return length == 0 ? 1 : length;
}

// ---- Numbers, written without the C runtime so that no locale changes them.

// The length of a number at the start of `text`: an optional sign, then
// digits with at most one point, at least one digit. 0 when there is none.
std::size_t number_length(std::string_view text) noexcept {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && ascii::is_digit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && ascii::is_digit(text[i])) ++i, ++digits;
    }
    return digits > 0 ? i : 0;
}

// The value of a whole text that is one number (see number_length).
std::optional<double> number_value(std::string_view text) noexcept {
    if (text.empty() || number_length(text) != text.size()) return std::nullopt;
    const bool negative = text.front() == '-';
    if (text.front() == '+' || text.front() == '-') text.remove_prefix(1);
    double value = 0, scale = 1;
    bool fraction = false;
    for (const char c : text) {
        if (c == '.') {
            fraction = true;
        } else if (fraction) {
            scale /= 10;
            value += (c - '0') * scale;
        } else {
            value = value * 10 + (c - '0');
        }
    }
    return negative ? -value : value;
}

// A value of at most 1e12 with up to `decimals` decimals, trailing zeros
// dropped: 30, 19.5, 2.25.
std::string number_text(double value, int decimals) {
    const double unit = decimals == 2 ? 100 : 1;
    const auto scaled = static_cast<std::int64_t>(std::llround(std::fabs(value) * unit));
    const auto whole = static_cast<std::int64_t>(scaled / static_cast<std::int64_t>(unit));
    std::string text;
    if (value < 0 && scaled != 0) text += '-';
    text += std::to_string(whole);
    if (decimals == 2 && scaled % 100 != 0) {
        const auto cents = scaled % 100;
        text += '.';
        text += static_cast<char>('0' + cents / 10);
        if (cents % 10 != 0) text += static_cast<char>('0' + cents % 10);
    }
    return text;
}

// ---- What is changed, and to what.

enum class Slot : std::uint8_t {
    font_size,  // style fields
    outline,
    shadow,
    margin,
    border_style,  // style fields changed only for a box
    outline_colour,
    back_colour,
    tag_fs,  // overrides in events
    tag_bord,
    tag_shad,
};

bool is_box_slot(Slot slot) noexcept {
    return slot == Slot::border_style || slot == Slot::outline_colour || slot == Slot::back_colour;
}

struct Change {
    double percent = 100;
    AssLook look;
};

// `original` multiplied by the factor, its sign written as it was (an
// override's "+2" is relative); left as it is when it is not a number, when
// the factor does not change it, or when it would grow absurdly large.
std::string scaled_value(std::string_view original, double percent, int decimals) {
    const std::optional<double> value = number_value(original);
    if (!value || percent == 100 || *value == 0) return std::string(original);
    const double result = std::fabs(*value) * percent / 100;
    if (result > 1e9) return std::string(original);
    const std::string sign = original.front() == '+' || original.front() == '-'
                                 ? std::string(1, original.front())
                                 : std::string();
    return sign + number_text(result, decimals);
}

// What a value whose original text is `original` becomes.
std::string changed_value(Slot slot, std::string_view original, const Change& change) {
    const AssLook& look = change.look;
    switch (slot) {
        case Slot::font_size:
        case Slot::tag_fs:
        case Slot::tag_bord:
        case Slot::tag_shad:
            return scaled_value(original, change.percent, 2);
        case Slot::outline:
            if (look.outline) return number_text(*look.outline, 2);
            if (look.box) {
                const std::string scaled = scaled_value(original, change.percent, 2);
                const std::optional<double> width = number_value(scaled);
                return width && *width >= kAssBoxPadding ? scaled : number_text(kAssBoxPadding, 2);
            }
            return scaled_value(original, change.percent, 2);
        case Slot::shadow:
            return look.shadow ? number_text(*look.shadow, 2)
                               : scaled_value(original, change.percent, 2);
        case Slot::margin:
            // MarginV is a whole number of pixels.
            return look.margin ? std::to_string(*look.margin)
                               : scaled_value(original, change.percent, 0);
        case Slot::border_style:
            return look.box ? "3" : std::string(original);
        case Slot::outline_colour:
        case Slot::back_colour:
            // Renderers differ in which of the two colours they paint the
            // box in: set both.
            return look.box ? std::string(ass_box_colour(*look.box)) : std::string(original);
    }
    return std::string(original);
}

// ---- Finding the values in a script.

struct Found {
    std::size_t begin, end;  // the value's bytes
    Slot slot;
};

struct Scan {
    bool has_info = false;
    std::size_t after_info = 0;                    // where the line after [Script Info] starts
    std::string_view info_end;                     // that line's line end
    std::size_t record_begin = 0, record_end = 0;  // the record, when there is one
    std::vector<std::string_view> record;          // its lines, without line ends
    std::vector<Found> values;
    std::int32_t styles = 0;
    std::int32_t overrides = 0;
};

std::string_view trimmed(std::string_view text) noexcept {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == text.npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The value after "Key:" when the line is such a line.
std::optional<std::string_view> keyed_value(std::string_view line, std::string_view key) {
    line = trimmed(line);
    if (line.size() < key.size() || !ascii::equals_ignoring_case(line.substr(0, key.size()), key)) {
        return std::nullopt;
    }
    return line.substr(key.size());
}

// The fields of a comma-separated value, as offsets into it.
std::vector<std::string_view> fields(std::string_view value) {
    std::vector<std::string_view> out;
    for (std::size_t start = 0;;) {
        const std::size_t comma = value.find(',', start);
        out.push_back(value.substr(start, comma == value.npos ? value.npos : comma - start));
        if (comma == value.npos) return out;
        start = comma + 1;
    }
}

using StyleFormat = std::vector<std::optional<Slot>>;

StyleFormat style_format(std::string_view format) {
    static constexpr std::array<std::pair<std::string_view, Slot>, 8> kNames = {{
        {"Fontsize", Slot::font_size},
        {"Outline", Slot::outline},
        {"Shadow", Slot::shadow},
        {"MarginV", Slot::margin},
        {"BorderStyle", Slot::border_style},
        {"OutlineColour", Slot::outline_colour},
        {"TertiaryColour", Slot::outline_colour},  // SSA's name for it
        {"BackColour", Slot::back_colour},
    }};
    StyleFormat out;
    for (std::string_view name : fields(format)) {
        std::optional<Slot> slot;
        for (const auto& [known, which] : kNames) {
            if (ascii::equals_ignoring_case(trimmed(name), known)) slot = which;
        }
        out.push_back(slot);
    }
    return out;
}

// The formats a renderer assumes when a section has no Format line.
constexpr std::string_view kV4PlusStyleFormat =
    "Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
    "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
    "Alignment, MarginL, MarginR, MarginV, Encoding";
constexpr std::string_view kV4StyleFormat =
    "Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, TertiaryColour, BackColour, Bold, "
    "Italic, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, AlphaLevel, "
    "Encoding";
constexpr std::size_t kDefaultTextField = 9;

// The \fs, \bord and \shad numbers (and \xbord, \ybord, \xshad, \yshad)
// inside the {...} blocks of an event's text.
void scan_overrides(std::string_view text, std::size_t offset, const Codec& codec, Scan& scan) {
    // The border and shadow per axis are sizes like \bord and \shad.
    static constexpr std::array<std::pair<std::string_view, Slot>, 7> kTags = {{
        {"fs", Slot::tag_fs},
        {"bord", Slot::tag_bord},
        {"shad", Slot::tag_shad},
        {"xbord", Slot::tag_bord},
        {"ybord", Slot::tag_bord},
        {"xshad", Slot::tag_shad},
        {"yshad", Slot::tag_shad},
    }};
    bool in_block = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (!in_block && c == '{') {
            // A '{' without a '}' after it is text, not a block.
            in_block = text.find('}', i) != text.npos;
        } else if (in_block && c == '}') {
            in_block = false;
        } else if (in_block && c == '\\') {
            std::size_t after = 0;
            for (const auto& [name, slot] : kTags) {
                const std::string_view rest = text.substr(i + 1);
                if (!rest.starts_with(name)) continue;
                // "\fscx" and "\fsp" are other tags: a number must follow.
                const std::string_view number = rest.substr(name.size());
                const std::size_t length = number_length(number);
                // A number run on by a point ("1.5.5") is left alone: written
                // shorter ("3") it would run into the rest.
                if (length == 0 || number.substr(length).starts_with(".")) continue;
                const std::size_t begin = i + 1 + name.size();
                scan.values.push_back({offset + begin, offset + begin + length, slot});
                after = begin + length;
                break;
            }
            if (after != 0) {
                i = after;
                continue;
            }
        }
        i += char_length(text, i, codec);
    }
}

enum class Section {
    other,
    info,
    styles_v4plus,
    styles_v4,
    events,
};

Scan scan_script(std::string_view text, const Codec& codec) {
    Scan scan;
    Section section = Section::other;
    StyleFormat format;
    std::size_t text_field = kDefaultTextField;
    bool at_info_top = false;  // right after the [Script Info] line, where the record goes
    LineReader reader(text, LineEnds::any, false);
    std::string_view line, end;
    while (reader.next(line, end)) {
        const auto at = static_cast<std::size_t>(line.data() - text.data());
        const std::string_view bare = trimmed(line);
        if (bare.starts_with("[")) {
            section = Section::other;
            if (ascii::equals_ignoring_case(bare, "[Script Info]")) {
                section = Section::info;
                if (!scan.has_info && !end.empty()) {
                    scan.has_info = true;
                    scan.after_info = at + line.size() + end.size();
                    scan.info_end = end;
                    scan.record_begin = scan.record_end = scan.after_info;
                    at_info_top = true;
                    continue;
                }
            } else if (ascii::equals_ignoring_case(bare, "[V4+ Styles]") ||
                       ascii::equals_ignoring_case(bare, "[V4 Styles+]")) {
                section = Section::styles_v4plus;
                format = style_format(kV4PlusStyleFormat);
            } else if (ascii::equals_ignoring_case(bare, "[V4 Styles]")) {
                section = Section::styles_v4;
                format = style_format(kV4StyleFormat);
            } else if (ascii::equals_ignoring_case(bare, "[Events]")) {
                section = Section::events;
                text_field = kDefaultTextField;
            }
        }
        if (at_info_top && (line.starts_with(scan.record.empty() ? kRecordHead : kRecordValues))) {
            scan.record.push_back(line);
            scan.record_end = at + line.size() + end.size();
            continue;
        }
        at_info_top = false;

        if (section == Section::styles_v4plus || section == Section::styles_v4) {
            if (const auto value = keyed_value(line, "Format:")) {
                format = style_format(*value);
            } else if (const auto style = keyed_value(line, "Style:")) {
                const std::vector<std::string_view> parts = fields(*style);
                for (std::size_t k = 0; k < parts.size() && k < format.size(); ++k) {
                    if (!format[k]) continue;
                    const std::string_view value = trimmed(parts[k]);
                    // An empty field is still a place: it is found at its end.
                    const std::size_t begin =
                        value.empty() ? static_cast<std::size_t>(parts[k].data() - text.data()) +
                                            parts[k].size()
                                      : static_cast<std::size_t>(value.data() - text.data());
                    scan.values.push_back({begin, begin + value.size(), *format[k]});
                }
                if (scan.has_info) ++scan.styles;
            }
        } else if (section == Section::events) {
            if (const auto value = keyed_value(line, "Format:")) {
                const std::vector<std::string_view> names = fields(*value);
                for (std::size_t k = 0; k < names.size(); ++k) {
                    if (ascii::equals_ignoring_case(trimmed(names[k]), "Text")) text_field = k;
                }
            } else if (const auto event = keyed_value(line, "Dialogue:")) {
                std::size_t start = 0;
                for (std::size_t k = 0; k < text_field && start != event->npos; ++k) {
                    start = event->find(',', start);
                    if (start != event->npos) ++start;
                }
                if (start != event->npos) {
                    scan_overrides(event->substr(start),
                                   static_cast<std::size_t>(event->data() - text.data()) + start,
                                   codec, scan);
                }
            }
        }
    }
    // Only what follows [Script Info] is changed, so that the record comes
    // before every value (a script in another order keeps those as they are).
    std::erase_if(scan.values, [&scan](const Found& found) {
        return !scan.has_info || found.begin < scan.record_end;
    });
    for (const Found& found : scan.values) {
        if (found.slot == Slot::tag_fs || found.slot == Slot::tag_bord ||
            found.slot == Slot::tag_shad) {
            ++scan.overrides;
        }
    }
    return scan;
}

// ---- The record.

std::string record_head(const Change& change) {
    const AssLook& look = change.look;
    std::string head = std::string(kRecordHead) + number_text(change.percent, 2) + "%";
    if (look.outline) head += ", outline " + number_text(*look.outline, 2);
    if (look.shadow) head += ", shadow " + number_text(*look.shadow, 2);
    if (look.box) head += *look.box == AssBox::opaque ? ", opaque box" : ", box";
    if (look.margin) head += ", margin " + std::to_string(*look.margin);
    return head + std::string(kRecordNote);
}

// The change as the record gives it back: numbers with two decimals, read
// the way undo reads them, so that both compute the very same values.
Change as_recorded(Change change) {
    const auto recorded = [](double value) { return *number_value(number_text(value, 2)); };
    change.percent = recorded(change.percent);
    if (change.look.outline) change.look.outline = recorded(*change.look.outline);
    if (change.look.shadow) change.look.shadow = recorded(*change.look.shadow);
    return change;
}

std::optional<Change> read_record_head(std::string_view line) {
    line.remove_prefix(kRecordHead.size());
    const std::size_t note = line.find(" (");
    if (note != line.npos) line = line.substr(0, note);
    Change change;
    bool first = true;
    for (std::size_t start = 0; start <= line.size();) {
        std::size_t stop = line.find(", ", start);
        if (stop == line.npos) stop = line.size();
        const std::string_view item = line.substr(start, stop - start);
        start = stop + 2;
        const auto number_after = [item](std::string_view key) -> std::optional<double> {
            if (!item.starts_with(key)) return std::nullopt;
            return number_value(item.substr(key.size()));
        };
        if (first) {
            first = false;
            if (!item.ends_with("%")) return std::nullopt;
            const auto percent = number_value(item.substr(0, item.size() - 1));
            if (!percent) return std::nullopt;
            change.percent = *percent;
        } else if (const auto outline = number_after("outline ")) {
            change.look.outline = *outline;
        } else if (const auto shadow = number_after("shadow ")) {
            change.look.shadow = *shadow;
        } else if (const auto margin = number_after("margin ")) {
            change.look.margin = static_cast<std::int32_t>(*margin);
        } else if (item == "box") {
            change.look.box = AssBox::half_transparent;
        } else if (item == "opaque box") {
            change.look.box = AssBox::opaque;
        } else {
            return std::nullopt;
        }
    }
    return change;
}

bool is_changed(const Found& found, const Change& change) noexcept {
    return change.look.box || !is_box_slot(found.slot);
}

// The text without its record, with every changed value back to its
// original; an error when the scaled values were edited since.
struct Restored {
    bool ok = false;
    std::string error;
    std::string text;
};

Restored restore_original(std::string_view text, const Scan& scan) {
    Restored result;
    const std::optional<Change> change = read_record_head(scan.record.front());
    if (!change) {
        result.error = "its record of BigSub's scale is damaged";
        return result;
    }
    std::vector<std::string_view> originals;
    for (std::size_t k = 1; k < scan.record.size(); ++k) {
        for (std::string_view value : fields(scan.record[k].substr(kRecordValues.size()))) {
            originals.push_back(value);
        }
    }
    std::size_t next = 0;
    std::size_t copied = 0;
    result.text.reserve(text.size());
    const auto copy_to = [&](std::size_t at) {
        result.text.append(text.substr(copied, at - copied));
        copied = at;
    };
    copy_to(scan.record_begin);
    copied = scan.record_end;
    for (const Found& found : scan.values) {
        if (!is_changed(found, *change)) continue;
        const std::string_view now = text.substr(found.begin, found.end - found.begin);
        if (next == originals.size() ||
            changed_value(found.slot, originals[next], *change) != now) {
            result.error = "its styles or overrides were changed after BigSub scaled it";
            result.text.clear();
            return result;
        }
        copy_to(found.begin);
        result.text.append(originals[next++]);
        copied = found.end;
    }
    if (next != originals.size()) {
        result.error = "it has fewer styles or overrides than when BigSub scaled it";
        result.text.clear();
        return result;
    }
    copy_to(text.size());
    result.ok = true;
    return result;
}

// ---- The file's bytes and the text worked on.

struct Decoded {
    bool ok = false;
    std::string error;
    Encoding encoding = Encoding::gbk;
    std::string_view bom;          // as the file has it (a named UTF-16 may have none)
    std::string text;              // UTF-8 for UTF-16 files, the bytes after the BOM otherwise
    const Codec* codec = nullptr;  // how the text's bytes step
};

bool is_utf16(Encoding encoding) noexcept {
    return encoding == Encoding::utf16le || encoding == Encoding::utf16be;
}

Decoded decode(std::string_view bytes, std::optional<Encoding> named) {
    Decoded decoded;
    decoded.encoding = named ? *named : detect_encoding(bytes);
    // A named UTF-8 keeps the byte order mark the file has, or its absence.
    const std::string_view utf8_bom = byte_order_mark(Encoding::utf8_bom);
    if (decoded.encoding == Encoding::utf8 && bytes.starts_with(utf8_bom)) {
        decoded.encoding = Encoding::utf8_bom;
    } else if (decoded.encoding == Encoding::utf8_bom && !bytes.starts_with(utf8_bom)) {
        decoded.encoding = Encoding::utf8;
    }
    const Codec& codec = codec_of(decoded.encoding);
    decoded.bom = bytes.starts_with(codec.bom) ? codec.bom : std::string_view();
    const std::string_view body = bytes.substr(decoded.bom.size());
    if (std::optional<std::string> refusal = why_not_text(bytes, is_utf16(decoded.encoding))) {
        decoded.error = std::move(*refusal);
        return decoded;
    }
    decoded.codec = &codec;
    if (is_utf16(decoded.encoding)) {
        Transcoded transcoded = utf16_to_utf8(body, decoded.encoding == Encoding::utf16be);
        if (!transcoded.ok) {
            decoded.error = transcoded.error;
            return decoded;
        }
        decoded.text = std::move(transcoded.text);
        decoded.codec = &codec_of(Encoding::utf8);
    } else {
        decoded.text = std::string(body);
    }
    decoded.ok = true;
    return decoded;
}

ByteBuffer encode(const Decoded& decoded, std::string_view text) {
    ByteBuffer out(decoded.bom);
    if (is_utf16(decoded.encoding)) {
        append_utf16(text, decoded.encoding == Encoding::utf16be, out);
    } else {
        out.append(text);
    }
    return out;
}

}  // namespace

std::string ass_look_value(AssStyleField field, std::string_view value, const AssLook& look) {
    static constexpr std::array<Slot, 6> kSlots = {Slot::outline,        Slot::shadow,
                                                   Slot::margin,         Slot::border_style,
                                                   Slot::outline_colour, Slot::back_colour};
    return changed_value(kSlots[static_cast<std::size_t>(field)], value, Change{100, look});
}

std::string_view ass_box_colour(AssBox box) noexcept {
    return box == AssBox::opaque ? "&H00000000" : "&H80000000";
}

std::optional<double> scale_percent_from_text(std::string_view text) noexcept {
    if (text.ends_with("%")) text.remove_suffix(1);
    const std::optional<double> value = number_value(text);
    if (!value || *value < kMinScalePercent || *value > kMaxScalePercent) return std::nullopt;
    return std::round(*value * 100) / 100;
}

std::optional<double> look_width_from_text(std::string_view text) noexcept {
    const std::optional<double> value = number_value(text);
    if (!value || *value < 0 || *value > kMaxLookWidth || text.starts_with("+")) {
        return std::nullopt;
    }
    return std::round(*value * 100) / 100;
}

std::optional<std::int32_t> look_margin_from_text(std::string_view text) noexcept {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != text.npos) {
        return std::nullopt;
    }
    const auto value = static_cast<std::int32_t>(*number_value(text));
    if (value > kMaxMargin) return std::nullopt;
    return value;
}

ScaledScript scale_script(std::string_view bytes, double percent, const AssLook& look,
                          std::optional<Encoding> encoding) {
    ScaledScript result;
    Decoded decoded = decode(bytes, encoding);
    result.encoding = decoded.encoding;
    if (!decoded.ok) {
        result.error = decoded.error;
        return result;
    }
    std::string original = std::move(decoded.text);
    Scan scan = scan_script(original, *decoded.codec);
    if (!scan.record.empty()) {
        // Scaling again starts from the original.
        Restored restored = restore_original(original, scan);
        if (!restored.ok) {
            result.error = restored.error;
            return result;
        }
        original = std::move(restored.text);
        scan = scan_script(original, *decoded.codec);
        result.was_scaled = true;
    }
    if (!scan.has_info) {
        result.error = "not an ASS or SSA script (no [Script Info] line)";
        return result;
    }
    result.styles = scan.styles;
    result.overrides = scan.overrides;

    const Change change = as_recorded(Change{percent, look});
    std::string text;
    if (percent == 100 && look.empty()) {
        text = original;
    } else {
        text.reserve(original.size() + original.size() / 8 + 256);
        text.append(original.substr(0, scan.after_info));
        text.append(record_head(change));
        text.append(scan.info_end);
        std::string values;
        std::size_t on_line = 0;
        for (const Found& found : scan.values) {
            if (!is_changed(found, change)) continue;
            if (on_line == kValuesPerLine) {
                text.append(kRecordValues).append(values).append(scan.info_end);
                values.clear();
                on_line = 0;
            }
            if (on_line++ > 0) values += ',';
            values.append(original, found.begin, found.end - found.begin);
        }
        if (on_line > 0) text.append(kRecordValues).append(values).append(scan.info_end);
        std::size_t copied = scan.after_info;
        for (const Found& found : scan.values) {
            if (!is_changed(found, change)) continue;
            text.append(original, copied, found.begin - copied);
            text.append(changed_value(
                found.slot, std::string_view(original).substr(found.begin, found.end - found.begin),
                change));
            copied = found.end;
        }
        text.append(original, copied);

        // The promise that undo gives back the original is checked here,
        // before anything is written.
        const Scan again = scan_script(text, *decoded.codec);
        const Restored check = again.record.empty() ? Restored{} : restore_original(text, again);
        if (!check.ok || check.text != original) {
            result.error = "its values cannot be scaled so that they can be restored";
            return result;
        }
    }
    result.output = encode(decoded, text);
    result.ok = true;
    return result;
}

UndoneScript undo_script_scale(std::string_view bytes, std::optional<Encoding> encoding) {
    UndoneScript result;
    Decoded decoded = decode(bytes, encoding);
    result.encoding = decoded.encoding;
    if (!decoded.ok) {
        result.error = decoded.error;
        return result;
    }
    const Scan scan = scan_script(decoded.text, *decoded.codec);
    if (scan.record.empty()) {
        result.outcome = UndoneScript::Outcome::nothing;
        return result;
    }
    Restored restored = restore_original(decoded.text, scan);
    if (!restored.ok) {
        result.error = restored.error;
        return result;
    }
    result.output = encode(decoded, restored.text);
    result.outcome = UndoneScript::Outcome::undone;
    return result;
}

bool is_scaled_script(std::string_view bytes, std::optional<Encoding> encoding) {
    const Decoded decoded = decode(bytes, encoding);
    return decoded.ok && !scan_script(decoded.text, *decoded.codec).record.empty();
}

}  // namespace bigsub
