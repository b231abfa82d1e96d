// The ass form: a whole ASS script (UTF-8 with its byte order mark) with a
// bigger default style, one Dialogue per SRT cue, the cues' SRT markup
// turned into ASS override tags.
#include <array>
#include <string>
#include <vector>

#include "core/codecs/encoding.h"
#include "core/forms/file_conversion.h"
#include "core/forms/forms.h"
#include "core/layout/line_breaks.h"
#include "core/srt/srt_cues.h"
#include "core/style/style_tags.h"
#include "core/text/ascii.h"

namespace bigsub {
namespace {

constexpr std::string_view kCrLf = "\r\n";
// The comment line the ass form puts first in [Script Info], so that a
// script BigSub wrote can be told from one it did not; renderers skip it.
constexpr std::string_view kAssMarker = "; Enlarged by BigSub";

std::string hex_bgr(const RgbColour& c) {
    std::string hex;
    for (const std::uint8_t value : {c.blue, c.green, c.red}) {
        hex += ascii::kHexUpper[value >> 4];
        hex += ascii::kHexUpper[value & 0xF];
    }
    return hex;
}

// H:MM:SS.CC, rounded to centiseconds.
void append_ass_time(std::int64_t ms, std::string& out) {
    if (ms < 0) ms = 0;
    const std::int64_t cs = (ms + 5) / 10;
    char text[32];
    std::size_t n = sizeof text;
    const auto two = [&](std::int64_t v) {
        text[--n] = static_cast<char>('0' + v % 10);
        text[--n] = static_cast<char>('0' + v / 10);
    };
    two(cs % 100);
    text[--n] = '.';
    two(cs / 100 % 60);
    text[--n] = ':';
    two(cs / 6000 % 60);
    text[--n] = ':';
    std::int64_t hours = cs / 360000;
    do {
        text[--n] = static_cast<char>('0' + hours % 10);
        hours /= 10;
    } while (hours > 0);
    out.append(text + n, sizeof text - n);
}

std::optional<RgbColour> srt_colour(std::string_view value) noexcept {
    if (value.starts_with("#")) value.remove_prefix(1);
    return rgb_from_hex(value);
}

// SRT markup of one text line to ASS override tags; `fonts` remembers what
// each open <font> set, across the lines of a cue, so that </font> undoes
// just that.
void append_ass_text(std::string_view s, std::vector<std::string>& fonts, std::string& out) {
    static constexpr std::array<std::string_view, 4> kSimple = {"i", "b", "u", "s"};
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '<') {
            // Text up to the next markup goes over in one piece.
            const std::size_t next = s.find('<', i);
            const std::size_t end = next == std::string_view::npos ? s.size() : next;
            out.append(s.substr(i, end - i));
            i = end;
            continue;
        }
        const std::size_t close = s.find('>', i);
        if (close == std::string_view::npos) {
            out += s[i++];
            continue;
        }
        const std::string_view tag = s.substr(i + 1, close - i - 1);
        bool known = false;
        for (std::string_view simple : kSimple) {
            if (ascii::equals_ignoring_case(tag, simple) ||
                (tag.starts_with("/") && ascii::equals_ignoring_case(tag.substr(1), simple))) {
                out += "{\\" + std::string(simple) + (tag.starts_with("/") ? "0}" : "1}");
                known = true;
            }
        }
        if (!known && ascii::equals_ignoring_case(tag, "/font")) {
            if (!fonts.empty()) {
                out += fonts.back();
                fonts.pop_back();
            }
            known = true;
        }
        if (!known && tag.size() > 4 && ascii::equals_ignoring_case(tag.substr(0, 4), "font") &&
            (tag[4] == ' ' || tag[4] == '\t')) {
            known = true;
            std::string set, undo;
            std::string_view rest = tag.substr(5);
            while (!rest.empty()) {
                const std::size_t name_start = rest.find_first_not_of(" \t");
                if (name_start == rest.npos) break;
                rest.remove_prefix(name_start);
                const std::size_t eq = rest.find('=');
                if (eq == rest.npos) break;
                const std::string_view name = rest.substr(0, eq);
                rest.remove_prefix(eq + 1);
                std::string_view value;
                if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
                    const std::size_t end = rest.find(rest.front(), 1);
                    value = rest.substr(1, end == rest.npos ? rest.npos : end - 1);
                    rest.remove_prefix(end == rest.npos ? rest.size() : end + 1);
                } else {
                    const std::size_t end = rest.find_first_of(" \t");
                    value = rest.substr(0, end);
                    rest.remove_prefix(end == rest.npos ? rest.size() : end);
                }
                if (ascii::equals_ignoring_case(name, "color")) {
                    if (const auto rgb = srt_colour(value)) {
                        set += "\\c&H" + hex_bgr(*rgb) + "&";
                        undo += "\\c";
                    }
                } else if (ascii::equals_ignoring_case(name, "face") &&
                           font_name_problem(value).empty()) {
                    set += "\\fn" + std::string(value);
                    undo += "\\fn";
                } else if (ascii::equals_ignoring_case(name, "size") && !value.empty() &&
                           value.find_first_not_of("0123456789") == value.npos &&
                           value.size() <= 4) {
                    set += "\\fs" + std::string(value);
                    undo += "\\fs";
                }
            }
            if (!set.empty()) out += "{" + set + "}";
            fonts.push_back(undo.empty() ? std::string() : "{" + undo + "}");
        }
        if (!known) {
            out += s[i++];  // not markup we know: its text stays
            continue;
        }
        i = close + 1;
    }
}

// A cue's line, broken with \N where it would be wider than the picture.
void append_broken_line(std::string_view line, std::int64_t room, std::vector<std::string>& fonts,
                        std::string& out) {
    std::size_t from = 0;
    for (const std::size_t at : line_breaks(line, codec_of(Encoding::utf8), room)) {
        append_ass_text(line.substr(from, at - from), fonts, out);
        out += "\\N";
        from = at;
    }
    append_ass_text(line.substr(from), fonts, out);
}

}  // namespace

std::size_t write_ass_form(const FormInput& input, const PieceSink& put) {
    const Inserts& inserts = input.inserts;
    put("[Script Info]\r\n");
    put(kAssMarker);
    put("\r\n"
        "ScriptType: v4.00+\r\n"
        // The script size VSFilter assumes for SRT, so that a font size
        // looks the same as in the braces form.
        "PlayResX: 384\r\n"
        "PlayResY: 288\r\n"
        "WrapStyle: 0\r\n"
        "ScaledBorderAndShadow: yes\r\n"
        "\r\n"
        "[V4+ Styles]\r\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
        "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
        "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\r\n");
    // The default style's look, each field as the legibility options make it.
    const AssLook& look = input.options.look;
    const auto field = [&look](AssStyleField which, std::string_view value) {
        return ass_look_value(which, value, look);
    };
    put("Style: Default," + inserts.font + "," + inserts.size_number + ",&H00FFFFFF,&H000000FF," +
        field(AssStyleField::outline_colour, "&H00" + hex_bgr(input.options.outline)) + "," +
        field(AssStyleField::back_colour, "&H80000000") + ",0,0,0,0,100,100,0,0," +
        field(AssStyleField::border_style, "1") + "," + field(AssStyleField::outline, "2") + "," +
        field(AssStyleField::shadow, "1") + ",2,10,10," + field(AssStyleField::margin, "10") +
        ",1\r\n");
    put("\r\n[Events]\r\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n");
    std::size_t count = 0;
    // Many Dialogue lines go out together, in pieces of about this size.
    constexpr std::size_t kPiece = 1 << 16;
    std::string dialogues;
    dialogues.reserve(kPiece + 4096);
    std::vector<std::string> fonts;
    for_each_srt_cue(input.text, [&](const SrtCue& cue) {
        dialogues += "Dialogue: 0,";
        append_ass_time(cue.start_ms, dialogues);
        dialogues += ',';
        append_ass_time(cue.end_ms, dialogues);
        dialogues += ",Default,,0,0,0,,";
        if (const std::string* caption = inserts.caption_for(count)) {
            dialogues += "{\\fn";
            dialogues += inserts.promo_font;
            dialogues += "\\fs";
            dialogues += inserts.promo_size_number;
            dialogues += '}';
            dialogues += *caption;
            if (!cue.lines.empty()) dialogues += "\\N{\\r}";
        }
        fonts.clear();
        for (std::size_t i = 0; i < cue.lines.size(); ++i) {
            if (i > 0) dialogues += "\\N";
            append_broken_line(cue.lines[i], inserts.room, fonts, dialogues);
        }
        dialogues += kCrLf;
        if (dialogues.size() >= kPiece) {
            put(dialogues);
            dialogues.clear();
        }
        ++count;
    });
    if (!dialogues.empty()) put(dialogues);
    return count;
}

bool is_bigsub_script(std::string_view bytes) noexcept {
    if (bytes.starts_with(byte_order_mark(Encoding::utf8_bom))) bytes.remove_prefix(3);
    constexpr std::string_view kHead = "[Script Info]\r\n";
    return bytes.starts_with(kHead) && bytes.substr(kHead.size()).starts_with(kAssMarker);
}

std::optional<ConversionOptions> options_of_script(std::string_view script) {
    constexpr std::string_view kStyle = "\r\nStyle: Default,";
    const std::size_t at = script.find(kStyle);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = script.substr(at + kStyle.size());
    rest = rest.substr(0, rest.find('\r'));
    std::vector<std::string_view> fields;
    for (std::size_t comma; (comma = rest.find(',')) != std::string_view::npos;) {
        fields.push_back(rest.substr(0, comma));
        rest.remove_prefix(comma + 1);
    }
    fields.push_back(rest);
    if (fields.size() < 5 || !fields[4].starts_with("&H00") || fields[4].size() != 10) {
        return std::nullopt;
    }
    const auto bgr = rgb_from_hex(fields[4].substr(4));
    if (!bgr || !style_tags_for(fields[1])) return std::nullopt;
    ConversionOptions options;
    options.form = Form::ass;
    options.font = std::string(fields[0]);
    options.size = std::string(fields[1]);
    options.outline = {bgr->blue, bgr->green, bgr->red};
    return options;
}

}  // namespace bigsub
