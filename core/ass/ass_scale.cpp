#include "core/ass/ass_scale.h"

#include <array>
#include <cmath>
#include <vector>

#include "core/ass/ass_numbers.h"
#include "core/codecs/codec.h"
#include "core/text/ascii.h"
#include "core/text/line_reader.h"

namespace bigsub {
namespace {

using ass_numbers::number_length;
using ass_numbers::number_text;
using ass_numbers::number_value;

// The record of a scale, as comment lines directly after the [Script Info]
// line (renderers and editors skip lines starting with ';'):
//
//   ; BigSub scale 150%, outline 3, box, signs kept, 16 values (...)
//   ; BigSub was 20,2,2,10,32,2.5
//
// The first line holds the percentage and the look that were applied (any of
// ", outline W", ", shadow D", ", box" or ", opaque box", ", margin M"), how
// signs were treated (", signs kept" or ", signs scaled"), how many values the
// "was" lines hold, then a note in parentheses; a line that does not read so
// to its end is a comment of the script's own. The "was" lines hold,
// comma-separated, 40 to a line and in the order they appear, the original
// text of every value that was changed: per style line its Fontsize, Outline,
// Shadow, MarginV fields (and with a box BorderStyle, OutlineColour or
// TertiaryColour, BackColour) as the style Format orders them, and each
// override's number. Undoing finds the same values again in the scaled
// script, checks that each still holds what the scale wrote, and puts the
// original text back. A head without the signs and the count was written
// before signs were told apart: every line was scaled alike then, and every
// "was" line that follows it is its own.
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

// ---- What is changed, and to what.

enum class Slot : std::uint8_t {
    font_size,  // style fields
    outline,
    shadow,
    margin,
    border_style,  // style fields changed only for a box
    outline_colour,
    back_colour,
    tag_fs,  // overrides in every line that grows
    tag_bord,
    tag_shad,
    // What only a sign scaled whole changes: its spacing, baseline offset
    // and blur, its \clip, \iclip and \org coordinates (around its anchor)
    // and its drawing's coordinates.
    tag_fsp,
    tag_pbo,
    tag_blur,
    sign_x,
    sign_y,
    drawing,
    keep_size,  // put in: a kept sign's own size, on a style that grows
};

bool is_style_slot(Slot slot) noexcept {
    return slot <= Slot::back_colour;
}
bool is_box_slot(Slot slot) noexcept {
    return slot == Slot::border_style || slot == Slot::outline_colour || slot == Slot::back_colour;
}
bool is_sign_slot(Slot slot) noexcept {
    return slot >= Slot::tag_fsp && slot <= Slot::drawing;
}

// How the lines positioned or drawn by hand were treated.
enum class Signs : std::uint8_t {
    legacy,  // not told apart: every line scaled alike (records of earlier versions)
    kept,
    whole,
};

struct Change {
    double percent = 100;
    AssLook look;
    Signs signs = Signs::kept;
    std::size_t values = 0;  // in the record: how many values it holds
};

struct Found {
    Found(std::size_t from, std::size_t to, Slot what, std::int32_t whose) noexcept
        : begin(from), end(to), slot(what), owner(whose) {}
    std::size_t begin, end;  // the value's bytes (none for keep_size)
    Slot slot;
    std::int32_t owner;          // its style (style fields) or its event (the rest)
    double anchor = 0;           // sign_x, sign_y: the anchor, in the value's units
    double unit = 1;             // sign_x, sign_y: a vector clip's units per pixel
    std::string_view style;      // keep_size: the style whose size is kept
    bool in_block = false;       // keep_size: put inside a {...} block (after \r)
    bool changed = false;        // set by classify
    std::int32_t recorded = -1;  // its place among the recorded values
};

struct StyleLine {
    std::string_view name;
    std::array<std::int32_t, 3> sizes = {-1, -1, -1};  // Found of Fontsize, Outline, Shadow
    bool grows = true;
    bool counted = true;  // after [Script Info], where values are changed
};

// A drawn event. A sign is a line positioned or built by hand: \pos, \move,
// \clip, \iclip, \org or a drawing.
struct EventLine {
    std::string_view style;
    std::vector<std::string_view> resets;  // the styles \r names
    bool sign = false;
    bool anchored = false;  // \pos or \move: where it is scaled around
    double x = 0, y = 0;
    bool grows = true;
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

// A coordinate moved away from (or towards) `anchor` by the factor, in whole
// units as every renderer reads them.
std::string scaled_coordinate(std::string_view original, double anchor, double percent) {
    const std::optional<double> value = number_value(original);
    if (!value || percent == 100 || original.front() == '+') return std::string(original);
    const double result = anchor + (*value - anchor) * percent / 100;
    if (std::fabs(result) > 1e9) return std::string(original);
    return number_text(result, 0);
}

// What a value whose original text is `original` becomes.
std::string changed_value(const Found& found, std::string_view original, const Change& change) {
    const AssLook& look = change.look;
    const double percent = change.percent;
    switch (found.slot) {
        case Slot::font_size:
        case Slot::tag_fs:
        case Slot::tag_bord:
        case Slot::tag_shad:
        case Slot::tag_fsp:
        case Slot::tag_pbo:
        case Slot::tag_blur:
            return scaled_value(original, percent, 2);
        case Slot::outline:
            return ass_look_value(AssStyleField::outline, scaled_value(original, percent, 2), look);
        case Slot::shadow:
            return ass_look_value(AssStyleField::shadow, scaled_value(original, percent, 2), look);
        case Slot::margin:
            // MarginV is a whole number of pixels.
            return ass_look_value(AssStyleField::margin, scaled_value(original, percent, 0), look);
        case Slot::border_style:
            return ass_look_value(AssStyleField::border_style, original, look);
        case Slot::outline_colour:
            return ass_look_value(AssStyleField::outline_colour, original, look);
        case Slot::back_colour:
            return ass_look_value(AssStyleField::back_colour, original, look);
        case Slot::sign_x:
        case Slot::sign_y:
            return scaled_coordinate(original, found.anchor, percent);
        case Slot::drawing:
            // A drawing is placed by its own box, so it grows around the
            // anchor as text does when its points grow from its origin.
            return scaled_coordinate(original, 0, percent);
        case Slot::keep_size:
            break;
    }
    return std::string(original);
}

// ---- Finding the values in a script.

struct Scan {
    bool has_info = false;
    std::size_t after_info = 0;                    // where the line after [Script Info] starts
    std::string_view info_end;                     // that line's line end
    std::size_t record_begin = 0, record_end = 0;  // the record, when there is one
    std::optional<Change> recorded;                // what the record says was done
    std::vector<std::string_view> record;          // its "was" lines, without line ends
    std::vector<Found> values;
    std::vector<StyleLine> styles;
    std::vector<EventLine> events;
    // What classify found, for the report.
    std::int32_t styles_changed = 0;
    std::int32_t overrides = 0;
    std::int32_t signs_kept = 0;
    std::int32_t recorded_values = 0;
};

std::string_view trimmed(std::string_view text) noexcept {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == text.npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A style's name as a renderer matches it: trimmed, without a leading '*'.
std::string_view style_name(std::string_view text) noexcept {
    text = trimmed(text);
    while (text.starts_with("*")) text.remove_prefix(1);
    return text;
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

struct StyleFormat {
    std::vector<std::optional<Slot>> slots;
    std::size_t name = 0;
};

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
        if (ascii::equals_ignoring_case(trimmed(name), "Name")) out.name = out.slots.size();
        out.slots.push_back(slot);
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
constexpr std::size_t kDefaultStyleField = 3;
constexpr std::size_t kDefaultTextField = 9;

// One argument of a tag in parentheses, as offsets into the event's text.
struct Argument {
    std::size_t begin, end;
};

// The arguments from `open` (after '(') to the ')' (or the block's end),
// trimmed; `close` is left where they end.
std::vector<Argument> arguments(std::string_view text, std::size_t open, const Codec& codec,
                                std::size_t& close) {
    std::vector<Argument> out;
    std::size_t start = open;
    std::size_t i = open;
    const auto add = [&](std::size_t stop) {
        const std::string_view arg = trimmed(text.substr(start, stop - start));
        const std::size_t begin =
            arg.empty() ? stop : static_cast<std::size_t>(arg.data() - text.data());
        out.push_back({begin, begin + arg.size()});
    };
    while (i < text.size() && text[i] != ')' && text[i] != '}' && text[i] != '\\') {
        if (text[i] == ',') {
            add(i);
            start = i + 1;
        }
        i += char_length(text, i, codec);
    }
    add(i);
    close = i;
    return out;
}

// Every number of a drawing from `begin` to `end` (`offset` on in the
// script). A vector clip's are coordinates, x and y in turn, in `unit`s per
// pixel; a drawing's own (no unit) grow from its origin.
void scan_drawing(std::string_view text, std::size_t begin, std::size_t end, std::size_t offset,
                  std::int32_t owner, std::optional<double> unit, Scan& scan) {
    bool x = true;
    for (std::size_t i = begin; i < end;) {
        const std::size_t length = number_length(text.substr(i, end - i));
        if (length == 0) {
            ++i;
            continue;
        }
        // A number run on by a point ("1.5.5") is left alone: written
        // shorter it would run into the rest.
        if (i + length < end && text[i + length] == '.') {
            while (i < end && (ascii::is_digit(text[i]) || text[i] == '.')) ++i;
            continue;
        }
        Found found{offset + i, offset + i + length, Slot::drawing, owner};
        if (unit) {
            found.slot = x ? Slot::sign_x : Slot::sign_y;
            found.unit = *unit;
        }
        scan.values.push_back(found);
        x = !x;
        i += length;
    }
}

// The overrides inside the {...} blocks of an event's text, and in its
// drawings; whether it is a sign, and its anchor.
void scan_event(std::string_view text, std::size_t offset, const Codec& codec, Scan& scan) {
    // Sizes like \fs, \bord and \shad, per axis too, and what a sign adds.
    static constexpr std::array<std::pair<std::string_view, Slot>, 10> kTags = {{
        {"fs", Slot::tag_fs},
        {"bord", Slot::tag_bord},
        {"shad", Slot::tag_shad},
        {"xbord", Slot::tag_bord},
        {"ybord", Slot::tag_bord},
        {"xshad", Slot::tag_shad},
        {"yshad", Slot::tag_shad},
        {"fsp", Slot::tag_fsp},
        {"pbo", Slot::tag_pbo},
        {"blur", Slot::tag_blur},
    }};
    const auto owner = static_cast<std::int32_t>(scan.events.size() - 1);
    EventLine& event = scan.events.back();
    const std::size_t first = scan.values.size();
    scan.values.emplace_back(offset, offset, Slot::keep_size, owner);
    scan.values.back().style = event.style;
    bool in_block = false;
    bool drawing = false;  // after \p1 (or more) until \p0
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (!in_block && c == '{') {
            // A '{' without a '}' after it is text, not a block.
            in_block = text.find('}', i) != text.npos;
            ++i;
            continue;
        }
        if (in_block && c == '}') {
            in_block = false;
            ++i;
            continue;
        }
        if (!in_block && drawing) {
            std::size_t end = i;
            while (end < text.size() && text[end] != '{') end += char_length(text, end, codec);
            scan_drawing(text, i, end, offset, owner, std::nullopt, scan);
            i = end;
            continue;
        }
        if (!in_block || c != '\\') {
            i += char_length(text, i, codec);
            continue;
        }
        const std::string_view rest = text.substr(i + 1);
        // Tags with their arguments in parentheses.
        static constexpr std::array<std::string_view, 5> kPlaced = {"pos(", "move(", "org(",
                                                                    "clip(", "iclip("};
        bool placed = false;
        for (const std::string_view name : kPlaced) {
            if (!rest.starts_with(name)) continue;
            placed = true;
            event.sign = true;
            std::size_t close = 0;
            const std::vector<Argument> args = arguments(text, i + 1 + name.size(), codec, close);
            const auto value = [&](std::size_t k) {
                return number_value(text.substr(args[k].begin, args[k].end - args[k].begin));
            };
            const auto coordinate = [&](std::size_t k, Slot slot) {
                scan.values.push_back({offset + args[k].begin, offset + args[k].end, slot, owner});
            };
            if (name == "pos(" || name == "move(") {
                // The first one places the line.
                if (!event.anchored && args.size() >= 2 && value(0) && value(1)) {
                    event.anchored = true;
                    event.x = *value(0);
                    event.y = *value(1);
                }
            } else if (name == "org(") {
                if (args.size() == 2) {
                    coordinate(0, Slot::sign_x);
                    coordinate(1, Slot::sign_y);
                }
            } else if (args.size() == 4) {
                for (std::size_t k = 0; k < 4; ++k) {
                    coordinate(k, k % 2 == 0 ? Slot::sign_x : Slot::sign_y);
                }
            } else if (args.size() <= 2) {
                // A vector clip, in units of 2^(scale-1) per pixel.
                const std::optional<double> scale = args.size() == 2 ? value(0) : 1.0;
                if (scale && *scale >= 1 && *scale <= 16) {
                    scan_drawing(text, args.back().begin, args.back().end, offset, owner,
                                 std::pow(2.0, std::floor(*scale) - 1), scan);
                }
            }
            i = close;
            break;
        }
        if (placed) continue;
        if (rest.starts_with("r")) {
            // A reset to the line's style or to a named one: a kept sign's
            // own size is put back after it.
            std::size_t end = i + 2;
            while (end < text.size() && text[end] != '\\' && text[end] != '}' && text[end] != ')') {
                end += char_length(text, end, codec);
            }
            const std::string_view named = style_name(text.substr(i + 2, end - i - 2));
            if (!named.empty()) event.resets.push_back(named);
            Found found{offset + end, offset + end, Slot::keep_size, owner};
            found.style = named.empty() ? event.style : named;
            found.in_block = true;
            scan.values.push_back(found);
            i = end;
            continue;
        }
        if (rest.starts_with("p") && !rest.starts_with("pos") && !rest.starts_with("pbo")) {
            const std::size_t length = number_length(rest.substr(1));
            if (length > 0) {
                const std::optional<double> mode = number_value(rest.substr(1, length));
                drawing = mode && *mode > 0;
                if (drawing) event.sign = true;
                i += 1 + 1 + length;
                continue;
            }
        }
        std::size_t after = 0;
        for (const auto& [name, slot] : kTags) {
            if (!rest.starts_with(name)) continue;
            // "\fscx" and "\fsp" are other tags than \fs: a number must follow.
            const std::string_view number = rest.substr(name.size());
            const std::size_t length = number_length(number);
            // A number run on by a point ("1.5.5") is left alone: written
            // shorter ("3") it would run into the rest.
            if (length == 0 || number.substr(length).starts_with(".")) continue;
            const std::size_t begin = i + 1 + name.size();
            scan.values.push_back({offset + begin, offset + begin + length, slot, owner});
            after = begin + length;
            break;
        }
        i = after != 0 ? after : i + 1;
    }
    // The coordinates are scaled around where the sign is placed.
    for (std::size_t k = first; k < scan.values.size(); ++k) {
        Found& found = scan.values[k];
        if (found.slot == Slot::sign_x) found.anchor = event.x * found.unit;
        if (found.slot == Slot::sign_y) found.anchor = event.y * found.unit;
    }
}

enum class Section {
    other,
    info,
    styles_v4plus,
    styles_v4,
    events,
};

std::optional<Change> read_record_head(std::string_view line);

Scan scan_script(std::string_view text, const Codec& codec) {
    Scan scan;
    Section section = Section::other;
    StyleFormat format;
    std::size_t text_field = kDefaultTextField;
    std::size_t style_field = kDefaultStyleField;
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
                style_field = kDefaultStyleField;
            }
        }
        if (at_info_top) {
            bool taken = false;
            if (!scan.recorded) {
                scan.recorded = read_record_head(line);
                taken = scan.recorded.has_value();
            } else if (line.starts_with(kRecordValues)) {
                // A record made since signs are told apart has as many
                // lines as its values need, and no more.
                const std::size_t lines =
                    (scan.recorded->values + kValuesPerLine - 1) / kValuesPerLine;
                taken = scan.recorded->signs == Signs::legacy || scan.record.size() < lines;
                if (taken) scan.record.push_back(line);
            }
            if (taken) {
                scan.record_end = at + line.size() + end.size();
                continue;
            }
        }
        at_info_top = false;

        if (section == Section::styles_v4plus || section == Section::styles_v4) {
            if (const auto value = keyed_value(line, "Format:")) {
                format = style_format(*value);
            } else if (const auto style = keyed_value(line, "Style:")) {
                const std::vector<std::string_view> parts = fields(*style);
                StyleLine styled;
                styled.counted = scan.has_info;
                if (format.name < parts.size()) styled.name = style_name(parts[format.name]);
                const auto owner = static_cast<std::int32_t>(scan.styles.size());
                for (std::size_t k = 0; k < parts.size() && k < format.slots.size(); ++k) {
                    if (!format.slots[k]) continue;
                    const std::string_view value = trimmed(parts[k]);
                    // An empty field is still a place: it is found at its end.
                    const std::size_t begin =
                        value.empty() ? static_cast<std::size_t>(parts[k].data() - text.data()) +
                                            parts[k].size()
                                      : static_cast<std::size_t>(value.data() - text.data());
                    const Slot slot = *format.slots[k];
                    if (slot <= Slot::shadow) {
                        styled.sizes[static_cast<std::size_t>(slot)] =
                            static_cast<std::int32_t>(scan.values.size());
                    }
                    scan.values.push_back({begin, begin + value.size(), slot, owner});
                }
                scan.styles.push_back(styled);
            }
        } else if (section == Section::events) {
            if (const auto value = keyed_value(line, "Format:")) {
                const std::vector<std::string_view> names = fields(*value);
                for (std::size_t k = 0; k < names.size(); ++k) {
                    if (ascii::equals_ignoring_case(trimmed(names[k]), "Text")) text_field = k;
                    if (ascii::equals_ignoring_case(trimmed(names[k]), "Style")) style_field = k;
                }
            } else if (const auto event = keyed_value(line, "Dialogue:")) {
                // The fields up to the text, which may hold commas itself.
                std::size_t start = 0;
                EventLine drawn;
                for (std::size_t k = 0; k < text_field && start != event->npos; ++k) {
                    const std::size_t comma = event->find(',', start);
                    if (k == style_field && comma != event->npos) {
                        drawn.style = style_name(event->substr(start, comma - start));
                    }
                    start = comma == event->npos ? comma : comma + 1;
                }
                if (start != event->npos) {
                    scan.events.push_back(drawn);
                    const std::string_view rest = event->substr(start);
                    scan_event(rest, static_cast<std::size_t>(rest.data() - text.data()), codec,
                               scan);
                }
            }
        }
    }
    // Only what follows [Script Info] is changed, so that the record comes
    // before every value (a script in another order keeps those as they are).
    if (!scan.has_info) scan.values.clear();
    for (Found& found : scan.values) {
        if (found.begin < scan.record_end) found.owner = -1;
    }
    return scan;
}

// The style a line or a reset names, as renderers find it: the last of that
// name; else the one named Default, else the first.
std::int32_t find_style(const Scan& scan, std::string_view name) noexcept {
    std::int32_t fallback = scan.styles.empty() ? -1 : 0;
    for (std::size_t k = scan.styles.size(); k-- > 0;) {
        if (scan.styles[k].name == name) return static_cast<std::int32_t>(k);
        if (fallback == 0 && ascii::equals_ignoring_case(scan.styles[k].name, "Default")) {
            fallback = static_cast<std::int32_t>(k);
        }
    }
    return fallback;
}

// Which lines grow and which signs are kept; which styles grow (all but
// those only kept signs use); which values are changed, and their places
// in the record.
void classify(Scan& scan, const Change& change) {
    std::vector<bool> grown(scan.styles.size()), kept(scan.styles.size());
    for (EventLine& event : scan.events) {
        event.grows = change.signs == Signs::legacy || !event.sign ||
                      (change.signs == Signs::whole && event.anchored);
        if (!event.grows) ++scan.signs_kept;
        std::vector<bool>& used = event.grows ? grown : kept;
        if (const std::int32_t style = find_style(scan, event.style); style >= 0) {
            used[static_cast<std::size_t>(style)] = true;
        }
        for (const std::string_view reset : event.resets) {
            if (const std::int32_t style = find_style(scan, reset); style >= 0) {
                used[static_cast<std::size_t>(style)] = true;
            }
        }
    }
    for (std::size_t k = 0; k < scan.styles.size(); ++k) {
        scan.styles[k].grows = grown[k] || !kept[k];
        if (scan.styles[k].grows && scan.styles[k].counted) ++scan.styles_changed;
    }
    std::int32_t recorded = 0;
    for (Found& found : scan.values) {
        if (found.owner < 0) continue;
        const auto owner = static_cast<std::size_t>(found.owner);
        if (is_style_slot(found.slot)) {
            found.changed =
                scan.styles[owner].grows && (change.look.box || !is_box_slot(found.slot));
        } else if (found.slot == Slot::keep_size) {
            const std::int32_t style = find_style(scan, found.style);
            found.changed = !scan.events[owner].grows && style >= 0 &&
                            scan.styles[static_cast<std::size_t>(style)].grows;
        } else if (is_sign_slot(found.slot)) {
            const EventLine& event = scan.events[owner];
            found.changed = change.signs == Signs::whole && event.sign && event.grows;
        } else {
            found.changed = scan.events[owner].grows;
        }
        if (found.changed && found.slot != Slot::keep_size) {
            found.recorded = recorded++;
            if (!is_style_slot(found.slot)) ++scan.overrides;
        }
    }
    scan.recorded_values = recorded;
}

// What is put into a kept sign on a style that grows so that it keeps its
// size: the style's own Fontsize, Outline and Shadow as tags, those the
// scale changes. `original` gives a value's original text.
template <typename Original>
std::string kept_size(const Scan& scan, const Found& found, const Change& change,
                      const Original& original) {
    static constexpr std::array<std::string_view, 3> kTags = {"\\fs", "\\bord", "\\shad"};
    const std::int32_t style = find_style(scan, found.style);
    if (style < 0) return {};
    std::string tags;
    for (std::size_t k = 0; k < kTags.size(); ++k) {
        const std::int32_t index = scan.styles[static_cast<std::size_t>(style)].sizes[k];
        if (index < 0) continue;
        const Found& size = scan.values[static_cast<std::size_t>(index)];
        if (!size.changed) continue;
        const std::string_view was = original(size);
        if (!number_value(was) || changed_value(size, was, change) == was) continue;
        tags.append(kTags[k]).append(was);
    }
    if (tags.empty() || found.in_block) return tags;
    return "{" + tags + "}";
}

// ---- The record.

std::string record_head(const Change& change, std::int32_t values) {
    const AssLook& look = change.look;
    std::string head = std::string(kRecordHead) + number_text(change.percent, 2) + "%";
    if (look.outline) head += ", outline " + number_text(*look.outline, 2);
    if (look.shadow) head += ", shadow " + number_text(*look.shadow, 2);
    if (look.box) head += *look.box == AssBox::opaque ? ", opaque box" : ", box";
    if (look.margin) head += ", margin " + std::to_string(*look.margin);
    head += change.signs == Signs::whole ? ", signs scaled" : ", signs kept";
    head += ", " + std::to_string(values) + " values";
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

// The change a record's first line holds; nothing when the line is not
// BigSub's record to its end.
std::optional<Change> read_record_head(std::string_view line) {
    if (!line.starts_with(kRecordHead) || !line.ends_with(kRecordNote)) return std::nullopt;
    line = line.substr(kRecordHead.size(), line.size() - kRecordHead.size() - kRecordNote.size());
    Change change;
    change.signs = Signs::legacy;
    bool first = true, counted = false;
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
        } else if (item == "signs kept" || item == "signs scaled") {
            change.signs = item == "signs kept" ? Signs::kept : Signs::whole;
        } else if (item.ends_with(" values") && !counted) {
            const std::string_view count = item.substr(0, item.size() - 7);
            if (count.empty() || count.size() > 9 ||
                count.find_first_not_of("0123456789") != count.npos) {
                return std::nullopt;
            }
            change.values = static_cast<std::size_t>(*number_value(count));
            counted = true;
        } else {
            return std::nullopt;
        }
    }
    // Signs and a count come together, or neither (an earlier version's).
    if (counted != (change.signs != Signs::legacy)) return std::nullopt;
    return change;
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
    const Change& change = *scan.recorded;
    std::vector<std::string_view> originals;
    for (const std::string_view line : scan.record) {
        for (std::string_view value : fields(line.substr(kRecordValues.size()))) {
            originals.push_back(value);
        }
    }
    if (change.signs != Signs::legacy && originals.size() != change.values) {
        result.error = "its record of BigSub's scale is damaged";
        return result;
    }
    if (static_cast<std::size_t>(scan.recorded_values) > originals.size()) {
        result.error = "its styles or overrides were changed after BigSub scaled it";
        return result;
    }
    if (static_cast<std::size_t>(scan.recorded_values) < originals.size()) {
        result.error = "it has fewer styles or overrides than when BigSub scaled it";
        return result;
    }
    const auto original = [&originals](const Found& found) {
        return originals[static_cast<std::size_t>(found.recorded)];
    };
    std::size_t copied = 0;
    result.text.reserve(text.size());
    const auto copy_to = [&](std::size_t at) {
        result.text.append(text.substr(copied, at - copied));
        copied = at;
    };
    copy_to(scan.record_begin);
    copied = scan.record_end;
    for (const Found& found : scan.values) {
        if (!found.changed) continue;
        if (found.begin < copied) {
            result.error = "its styles or overrides were changed after BigSub scaled it";
            result.text.clear();
            return result;
        }
        if (found.slot == Slot::keep_size) {
            const std::string put = kept_size(scan, found, change, original);
            if (!text.substr(found.begin).starts_with(put)) {
                result.error = "its signs were changed after BigSub scaled it";
                result.text.clear();
                return result;
            }
            copy_to(found.begin);
            copied = found.begin + put.size();
            continue;
        }
        const std::string_view now = text.substr(found.begin, found.end - found.begin);
        if (changed_value(found, original(found), change) != now) {
            result.error = "its styles or overrides were changed after BigSub scaled it";
            result.text.clear();
            return result;
        }
        copy_to(found.begin);
        result.text.append(original(found));
        copied = found.end;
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

// The script's original text: itself, or what the record says it was.
Restored original_of(std::string_view text, Scan& scan) {
    if (!scan.recorded) return {true, {}, std::string(text)};
    classify(scan, *scan.recorded);
    return restore_original(text, scan);
}

}  // namespace

std::optional<double> scale_percent_from_text(std::string_view text) noexcept {
    if (text.ends_with("%")) text.remove_suffix(1);
    const std::optional<double> value = number_value(text);
    if (!value || *value < kMinScalePercent || *value > kMaxScalePercent) return std::nullopt;
    return std::round(*value * 100) / 100;
}

ScaledScript scale_script(std::string_view bytes, double percent, const AssLook& look,
                          std::optional<Encoding> encoding, SignScaling signs) {
    ScaledScript result;
    Decoded decoded = decode(bytes, encoding);
    result.encoding = decoded.encoding;
    if (!decoded.ok) {
        result.error = decoded.error;
        return result;
    }
    std::string original = std::move(decoded.text);
    Scan scan = scan_script(original, *decoded.codec);
    if (scan.recorded) {
        // Scaling again starts from the original.
        Restored restored = original_of(original, scan);
        if (!restored.ok) {
            result.error = restored.error;
            return result;
        }
        original = std::move(restored.text);
        scan = scan_script(original, *decoded.codec);
        result.was_scaled = true;
        if (scan.recorded) {
            result.error = "its record of BigSub's scale is damaged";
            return result;
        }
    }
    if (!scan.has_info) {
        result.error = "not an ASS or SSA script (no [Script Info] line)";
        return result;
    }
    const Change change = as_recorded(
        Change{percent, look, signs == SignScaling::whole ? Signs::whole : Signs::kept});
    classify(scan, change);
    result.styles = scan.styles_changed;
    result.overrides = scan.overrides;
    result.signs_kept = scan.signs_kept;

    std::string text;
    if (percent == 100 && look.empty()) {
        text = original;
    } else {
        text.reserve(original.size() + original.size() / 8 + 256);
        text.append(original.substr(0, scan.after_info));
        text.append(record_head(change, scan.recorded_values));
        text.append(scan.info_end);
        std::string values;
        std::size_t on_line = 0;
        for (const Found& found : scan.values) {
            if (found.recorded < 0) continue;
            if (on_line == kValuesPerLine) {
                text.append(kRecordValues).append(values).append(scan.info_end);
                values.clear();
                on_line = 0;
            }
            if (on_line++ > 0) values += ',';
            values.append(original, found.begin, found.end - found.begin);
        }
        if (on_line > 0) text.append(kRecordValues).append(values).append(scan.info_end);
        const std::string_view from = original;
        const auto original_value = [from](const Found& found) {
            return from.substr(found.begin, found.end - found.begin);
        };
        std::size_t copied = scan.after_info;
        for (const Found& found : scan.values) {
            if (!found.changed || found.begin < copied) continue;
            text.append(original, copied, found.begin - copied);
            text.append(found.slot == Slot::keep_size
                            ? kept_size(scan, found, change, original_value)
                            : changed_value(found, original_value(found), change));
            copied = found.end;
        }
        text.append(original, copied);

        // The promise that undo gives back the original is checked here,
        // before anything is written.
        Scan again = scan_script(text, *decoded.codec);
        const Restored check = again.recorded ? original_of(text, again) : Restored{};
        if (!check.ok || check.text != original) {
            result.error = "its values cannot be scaled so that they can be restored";
            return result;
        }
    }
    result.output = encode(decoded, text);
    result.unchanged = std::string_view(result.output) == bytes;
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
    Scan scan = scan_script(decoded.text, *decoded.codec);
    if (!scan.recorded) {
        result.outcome = UndoneScript::Outcome::nothing;
        return result;
    }
    Restored restored = original_of(decoded.text, scan);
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
    return decoded.ok && scan_script(decoded.text, *decoded.codec).recorded.has_value();
}

}  // namespace bigsub
