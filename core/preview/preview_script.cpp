#include "core/preview/preview_script.h"

#include <algorithm>

#include "core/forms/file_conversion.h"
#include "core/text/ascii.h"

namespace bigsub {
namespace {

// Digits of `text` from `at`, as a number; false when there are none or
// too many to be a time.
bool read_number(std::string_view text, std::size_t& at, std::int64_t& value) noexcept {
    const std::size_t start = at;
    value = 0;
    while (at < text.size() && ascii::is_digit(text[at])) {
        if (at - start >= 9) return false;
        value = value * 10 + (text[at] - '0');
        ++at;
    }
    return at > start;
}

// "H:MM:SS.CC" of a script's event.
std::optional<std::int64_t> script_time(std::string_view text) noexcept {
    while (!text.empty() && ascii::is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && ascii::is_blank(text.back())) text.remove_suffix(1);
    return preview_time_from_text(text);
}

std::vector<std::string_view> split_fields(std::string_view line, std::size_t count) {
    std::vector<std::string_view> fields;
    while (fields.size() + 1 < count) {
        const std::size_t comma = line.find(',');
        if (comma == std::string_view::npos) break;
        fields.push_back(line.substr(0, comma));
        line.remove_prefix(comma + 1);
    }
    fields.push_back(line);  // the last field (Text) keeps its commas
    return fields;
}

std::string_view trimmed(std::string_view text) noexcept {
    while (!text.empty() && ascii::is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && ascii::is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// Whether an event's text shows anything: what is left without its {...}
// blocks, hard spaces and line breaks.
bool shows_text(std::string_view text) noexcept {
    bool in_block = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_block) {
            in_block = c != '}';
        } else if (c == '{') {
            in_block = true;
        } else if (c == '\\' && i + 1 < text.size() &&
                   (text[i + 1] == 'N' || text[i + 1] == 'n' || text[i + 1] == 'h')) {
            ++i;
        } else if (!ascii::is_blank(c)) {
            return true;
        }
    }
    return false;
}

// The value of an attribute of a <font ...> tag, quoted or not.
std::optional<std::string_view> font_attribute(std::string_view tag, std::string_view name) {
    std::size_t at = 0;
    while (at < tag.size()) {
        const std::size_t eq = tag.find('=', at);
        if (eq == std::string_view::npos) return std::nullopt;
        std::size_t key_start = tag.find_last_of(" \t", eq);
        key_start = key_start == std::string_view::npos ? 0 : key_start + 1;
        std::string_view key = trimmed(tag.substr(key_start, eq - key_start));
        std::size_t value_start = eq + 1;
        while (value_start < tag.size() && ascii::is_blank(tag[value_start])) ++value_start;
        std::string_view value;
        std::size_t next = 0;
        if (value_start < tag.size() && (tag[value_start] == '"' || tag[value_start] == '\'')) {
            const std::size_t close = tag.find(tag[value_start], value_start + 1);
            next = close == std::string_view::npos ? tag.size() : close + 1;
            value = tag.substr(value_start + 1,
                               next - value_start - 1 - (close == std::string_view::npos ? 0 : 1));
        } else {
            const std::size_t end = tag.find_first_of(" \t", value_start);
            next = end == std::string_view::npos ? tag.size() : end;
            value = tag.substr(value_start, next - value_start);
        }
        if (ascii::equals_ignoring_case(key, name)) return value;
        at = next;
    }
    return std::nullopt;
}

// One line of SRT markup to ASS, as FFmpeg reads it. `open_fonts` holds,
// for each <font> still open, the tags its </font> gives back.
void append_player_line(std::string_view s, std::vector<std::string>& open_fonts,
                        std::string& out) {
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '{' && i + 1 < s.size() && s[i + 1] == '\\') {
            const std::size_t close = s.find('}', i);
            if (close != std::string_view::npos) {
                const std::string_view block = s.substr(i, close + 1 - i);
                // Only a position tag alone survives: {\an1} to {\an9}.
                if (block.size() == 6 && block.substr(0, 4) == "{\\an" && block[4] >= '1' &&
                    block[4] <= '9') {
                    out.append(block);
                }
                i = close + 1;
                continue;
            }
        }
        if (c != '<') {
            out += c;
            ++i;
            continue;
        }
        const std::size_t close = s.find('>', i);
        if (close == std::string_view::npos) {
            out += c;
            ++i;
            continue;
        }
        std::string_view tag = s.substr(i + 1, close - i - 1);
        const bool closing = tag.starts_with('/');
        if (closing) tag.remove_prefix(1);
        bool known = false;
        if (tag.size() == 1) {
            const char name = ascii::to_lower(tag.front());
            if (name == 'i' || name == 'b' || name == 'u' || name == 's') {
                out += std::string("{\\") + name + (closing ? "0}" : "1}");
                known = true;
            }
        } else if (closing && ascii::equals_ignoring_case(tag, "font")) {
            if (!open_fonts.empty()) {
                out += open_fonts.back();
                open_fonts.pop_back();
            }
            known = true;
        } else if (!closing && tag.size() > 4 &&
                   ascii::equals_ignoring_case(tag.substr(0, 4), "font") &&
                   ascii::is_blank(tag[4])) {
            known = true;
            std::string set, undo;
            if (const auto face = font_attribute(tag, "face"); face && !face->empty()) {
                set += "{\\fn" + std::string(*face) + "}";
                undo = "{\\fn}" + undo;
            }
            if (const auto size = font_attribute(tag, "size");
                size && !size->empty() && size->size() <= 4 &&
                size->find_first_not_of("0123456789") == std::string_view::npos) {
                set += "{\\fs" + std::string(*size) + "}";
                undo = "{\\fs}" + undo;
            }
            if (auto colour = font_attribute(tag, "color")) {
                if (colour->starts_with('#')) colour->remove_prefix(1);
                if (const auto rgb = rgb_from_hex(*colour)) {
                    static constexpr std::string_view kHex = ascii::kHexUpper;
                    std::string bgr;
                    for (const std::uint8_t v : {rgb->blue, rgb->green, rgb->red}) {
                        bgr += kHex[v >> 4];
                        bgr += kHex[v & 0xF];
                    }
                    set += "{\\c&H" + bgr + "&}";
                    undo = "{\\c}" + undo;
                }
            }
            out += set;
            open_fonts.push_back(undo);
        }
        if (!known) {
            out += c;  // not markup FFmpeg knows: shown as text
            ++i;
            continue;
        }
        i = close + 1;
    }
}

void append_time(std::int64_t ms, std::string& out) {
    const std::int64_t cs = std::max<std::int64_t>(ms, 0) / 10;
    const auto two = [&](std::int64_t v) {
        out += static_cast<char>('0' + v / 10 % 10);
        out += static_cast<char>('0' + v % 10);
    };
    out += std::to_string(cs / 360000);
    out += ':';
    two(cs / 6000 % 60);
    out += ':';
    two(cs / 100 % 60);
    out += '.';
    two(cs % 100);
}

}  // namespace

std::optional<PreviewSize> preview_size_from_text(std::string_view text) noexcept {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return std::nullopt;
    std::size_t at = 0;
    std::int64_t width = 0, height = 0;
    if (!read_number(text, at, width) || at != x) return std::nullopt;
    ++at;
    if (!read_number(text, at, height) || at != text.size()) return std::nullopt;
    for (const std::int64_t side : {width, height}) {
        if (side < kMinPreviewSide || side > kMaxPreviewSide) return std::nullopt;
    }
    return PreviewSize{static_cast<int>(width), static_cast<int>(height)};
}

std::optional<std::int64_t> preview_time_from_text(std::string_view text) noexcept {
    std::int64_t fields[3] = {};
    int count = 0;
    std::size_t at = 0;
    for (;;) {
        if (count == 3 || !read_number(text, at, fields[count])) return std::nullopt;
        ++count;
        if (at < text.size() && text[at] == ':') {
            ++at;
            continue;
        }
        break;
    }
    std::int64_t fraction_ms = 0;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        ++at;
        std::int64_t scale = 100;
        const std::size_t start = at;
        while (at < text.size() && ascii::is_digit(text[at])) {
            fraction_ms += (text[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == start) return std::nullopt;
    }
    if (at != text.size()) return std::nullopt;
    // The fields after the first are minutes and seconds, under 60.
    for (int i = 1; i < count; ++i) {
        if (fields[i] >= 60) return std::nullopt;
    }
    std::int64_t seconds = 0;
    for (int i = 0; i < count; ++i) seconds = seconds * 60 + fields[i];
    return seconds * 1000 + fraction_ms;
}

std::string preview_time_text(std::int64_t ms) {
    std::string text = std::to_string(ms / 3600000) + ':';
    const auto two = [&](std::int64_t v) {
        text += static_cast<char>('0' + v / 10);
        text += static_cast<char>('0' + v % 10);
    };
    two(ms / 60000 % 60);
    text += ':';
    two(ms / 1000 % 60);
    text += '.';
    const std::string fraction = std::to_string(ms % 1000);
    text += std::string(3 - fraction.size(), '0') + fraction;
    return text;
}

std::optional<std::size_t> pick_shown(std::span<const ShownSpan> spans,
                                      std::optional<std::int64_t> at_ms) noexcept {
    std::optional<std::size_t> next;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const ShownSpan& span = spans[i];
        if (!span.has_text || span.end_ms <= span.start_ms) continue;
        if (!at_ms) return i;
        if (span.start_ms <= *at_ms && *at_ms < span.end_ms) return i;
        // Cues need not be in order: the next is the one starting soonest.
        if (span.start_ms > *at_ms && (!next || span.start_ms < spans[*next].start_ms)) next = i;
    }
    return next;
}

std::int64_t drawn_moment(const ShownSpan& span) noexcept {
    return span.start_ms + (span.end_ms - span.start_ms) / 2;
}

ShownSpan srt_shown_span(const SrtCue& cue) {
    return {cue.start_ms, cue.end_ms, shows_text(player_dialogue_text(cue.lines))};
}

std::vector<ShownSpan> srt_shown_spans(std::span<const SrtCue> cues) {
    std::vector<ShownSpan> spans;
    spans.reserve(cues.size());
    for (const SrtCue& cue : cues) spans.push_back(srt_shown_span(cue));
    return spans;
}

std::vector<ShownSpan> script_shown_spans(std::string_view script) {
    std::vector<ShownSpan> spans;
    bool in_events = false;
    // Without a Format line, the one every script writer uses.
    std::size_t start_field = 1, end_field = 2, field_count = 10;
    while (!script.empty()) {
        const std::size_t end = script.find_first_of("\r\n");
        std::string_view line = script.substr(0, end);
        script.remove_prefix(end == std::string_view::npos ? script.size() : end + 1);
        line = trimmed(line);
        if (line.starts_with('[')) {
            in_events = ascii::equals_ignoring_case(line, "[Events]");
            continue;
        }
        if (!in_events) continue;
        if (line.starts_with("Format:")) {
            const std::vector<std::string_view> names =
                split_fields(line.substr(7), std::string_view::npos);
            field_count = names.size();
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (ascii::equals_ignoring_case(trimmed(names[i]), "Start")) start_field = i;
                if (ascii::equals_ignoring_case(trimmed(names[i]), "End")) end_field = i;
            }
        } else if (line.starts_with("Dialogue:")) {
            const std::vector<std::string_view> fields = split_fields(line.substr(9), field_count);
            if (fields.size() != field_count) continue;
            const auto start = script_time(fields[start_field]);
            const auto stop = script_time(fields[end_field]);
            if (!start || !stop) continue;
            spans.push_back({*start, *stop, shows_text(fields.back())});
        }
    }
    return spans;
}

std::string player_dialogue_text(std::span<const std::string_view> lines) {
    std::string text;
    std::vector<std::string> open_fonts;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += "\\N";
        std::string_view line = lines[i];
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        append_player_line(line, open_fonts, text);
    }
    return text;
}

std::string player_script(const SrtCue& cue) {
    std::string script =
        "[Script Info]\n"
        "ScriptType: v4.00+\n"
        "PlayResX: " +
        std::to_string(kPlayerPlayResX) +
        "\n"
        "PlayResY: " +
        std::to_string(kPlayerPlayResY) +
        "\n"
        "ScaledBorderAndShadow: yes\n"
        "\n"
        "[V4+ Styles]\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
        "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
        "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
        "Style: Default," +
        std::string(kPlayerFont) + "," + std::to_string(kPlayerFontSize) +
        ",&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,0\n"
        "\n"
        "[Events]\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
        "Dialogue: 0,";
    append_time(cue.start_ms, script);
    script += ',';
    append_time(cue.end_ms, script);
    script += ",Default,,0,0,0,," + player_dialogue_text(cue.lines) + '\n';
    return script;
}

}  // namespace bigsub
