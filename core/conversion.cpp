#include "core/conversion.h"

#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "core/convert.h"
#include "core/date_time.h"
#include "core/number_text.h"
#include "core/srt_cues.h"

namespace bigsub {
namespace {

using Put = std::function<void(std::string_view)>;

// GBK: 黑体 (the caption font), 宋体 (the promotional captions' font).
constexpr std::string_view kCaptionFontGbk = "\xBA\xDA\xCC\xE5";
constexpr std::string_view kPromoFontGbk = "\xCB\xCE\xCC\xE5";
// GBK: 黑体, 宋体, 楷体, 仿宋, 微软雅黑: the Chinese font names a GBK file
// can be given from a UTF-8 command line.
constexpr std::array<std::string_view, 5> kGbkFontNames = {kCaptionFontGbk, kPromoFontGbk,
                                                           "\xBF\xAC\xCC\xE5", "\xB7\xC2\xCB\xCE",
                                                           "\xCE\xA2\xC8\xED\xD1\xC5\xBA\xDA"};

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kFontClose = "</font>";

bool is_ascii(std::string_view text) noexcept {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

bool is_blank(std::string_view line) noexcept {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

std::string hex_byte(std::uint8_t value, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    return {digits[value >> 4], digits[value & 0xF]};
}

std::int32_t clamp_count(std::size_t count) noexcept {
    constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(count < kMax ? count : kMax);
}

// Everything a form inserts, in the encoding the text is converted in.
struct Inserts {
    std::string font, promo_font;
    std::string size_number, promo_size_number;
    std::string style, promo;           // braces
    std::string font_open, promo_open;  // font
    std::string outline_bgr;            // ass: BBGGRR
    std::array<std::string, 5> captions;
    bool captions_on = true;

    // The caption for the timing line or cue with `count` before it, or null.
    const std::string* caption_for(std::size_t count) const noexcept {
        if (!captions_on) return nullptr;
        for (std::size_t i = 0; i < promo_captions.size(); ++i) {
            if (static_cast<std::size_t>(promo_captions[i].count_before) == count) {
                return &captions[i];
            }
        }
        return nullptr;
    }
};

// `utf8`: the inserts are UTF-8, else GBK. Gives the error, or empty.
std::string make_inserts(const ConversionOptions& options, bool utf8, Inserts& inserts) {
    const auto encoded = [utf8](std::string_view gbk) {
        return utf8 ? gbk_to_utf8(gbk) : std::string(gbk);
    };
    if (options.font.empty()) {
        inserts.font = encoded(kCaptionFontGbk);
    } else if (utf8 || is_ascii(options.font)) {
        inserts.font = options.font;
    } else {
        for (std::string_view name : kGbkFontNames) {
            if (gbk_to_utf8(name) == options.font) inserts.font = name;
        }
        if (inserts.font.empty()) {
            return "the font name '" + options.font +
                   "' cannot be written in GBK; give it in ASCII (its English name)";
        }
    }
    inserts.promo_font = encoded(kPromoFontGbk);

    const std::string_view size = as_text(options.size);
    const double number = text_to_number(size);
    inserts.size_number = number_to_text(number);
    inserts.promo_size_number = number_to_text(number + 2.0);
    // The braces form carries the size as typed, unless that holds GBK
    // characters a UTF-8 file cannot take.
    const std::string size_text = !utf8 || is_ascii(size) ? std::string(size) : inserts.size_number;
    const RgbColour& c = options.outline;
    inserts.style = "{\\3c&H" + hex_byte(c.blue, false) + hex_byte(c.green, false) +
                    hex_byte(c.red, false) + "&}{\\fn" + inserts.font + "\\fs" + size_text + "}";
    inserts.outline_bgr = hex_byte(c.blue, true) + hex_byte(c.green, true) + hex_byte(c.red, true);
    inserts.promo = "{}{\\fn" + inserts.promo_font + "\\fs" + inserts.promo_size_number + "}";
    inserts.font_open = "<font face=\"" + inserts.font + "\" size=\"" + inserts.size_number + "\">";
    inserts.promo_open =
        "<font face=\"" + inserts.promo_font + "\" size=\"" + inserts.promo_size_number + "\">";
    for (std::size_t i = 0; i < promo_captions.size(); ++i) {
        inserts.captions[i] = encoded(promo_captions[i].text);
    }
    inserts.captions_on = options.captions;
    return {};
}

std::string_view default_line_end(std::string_view text, LineEnds ends, bool pairs) noexcept {
    return ends == LineEnds::crlf ? kCrLf : first_line_end(text, ends, pairs);
}

// The braces form: after a timing line its line end (with one extra CR when
// that is CR LF, the layout VSFilter-family players expect), then the
// caption line, then the style tag on a line of its own.
std::size_t braces_form(std::string_view text, LineEnds ends, bool pairs, const Inserts& inserts,
                        const Put& put) {
    const std::string_view fallback = default_line_end(text, ends, pairs);
    std::size_t count = 0;
    LineReader reader(text, ends, pairs);
    std::string_view line, end;
    while (reader.next(line, end)) {
        if (end.empty()) end = fallback;
        put(line);
        if (is_timing_line(line)) {
            put(end == kCrLf ? "\r\r\n" : end);
            if (const std::string* caption = inserts.caption_for(count)) {
                put(inserts.promo);
                put(*caption);
                put(end);
            }
            put(inserts.style);
            ++count;
        }
        put(end);
    }
    return count;
}

// The font form: the text lines after a timing line, up to a blank line,
// the next timing line or the index line before it, wrapped in one
// <font face size>; a caption as a wrapped line of its own before them.
std::size_t font_form(std::string_view text, LineEnds ends, bool pairs, const Inserts& inserts,
                      const Put& put) {
    const std::string_view fallback = default_line_end(text, ends, pairs);
    std::size_t count = 0;
    bool after_timing = false;
    bool in_text = false;
    std::string_view held_end;  // the last text line's end, put once it is known to be the last
    LineReader reader(text, ends, pairs);
    std::string_view line, end;
    while (reader.next(line, end)) {
        if (end.empty()) end = fallback;
        const bool timing = is_timing_line(line);
        bool text_line = (after_timing || in_text) && !timing && !is_blank(line);
        if (text_line && in_text && line.find_first_not_of("0123456789 \t") == line.npos) {
            LineReader ahead = reader;
            std::string_view next, next_end;
            if (ahead.next(next, next_end) && is_timing_line(next)) text_line = false;
        }
        if (in_text) {
            if (text_line) {
                put(held_end);
                put(line);
                held_end = end;
                continue;
            }
            put(kFontClose);
            put(held_end);
            in_text = false;
        } else if (text_line) {
            put(inserts.font_open);
            put(line);
            held_end = end;
            in_text = true;
            after_timing = false;
            continue;
        }
        after_timing = timing;
        put(line);
        put(end);
        if (timing) {
            if (const std::string* caption = inserts.caption_for(count)) {
                put(inserts.promo_open);
                put(*caption);
                put(kFontClose);
                put(end);
            }
            ++count;
        }
    }
    if (in_text) {
        put(kFontClose);
        put(held_end);
    }
    return count;
}

// ---- the ass form

std::string ass_time(std::int64_t ms) {
    if (ms < 0) ms = 0;
    const std::int64_t cs = (ms + 5) / 10;
    const auto two = [](std::int64_t v) {
        return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
    };
    return std::to_string(cs / 360000) + ":" + two(cs / 6000 % 60) + ":" + two(cs / 100 % 60) +
           "." + two(cs % 100);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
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
        const std::size_t close = s[i] == '<' ? s.find('>', i) : std::string_view::npos;
        if (close == std::string_view::npos) {
            out += s[i++];
            continue;
        }
        const std::string_view tag = s.substr(i + 1, close - i - 1);
        bool known = false;
        for (std::string_view simple : kSimple) {
            if (equals_ignoring_case(tag, simple) ||
                (tag.starts_with("/") && equals_ignoring_case(tag.substr(1), simple))) {
                out += "{\\" + std::string(simple) + (tag.starts_with("/") ? "0}" : "1}");
                known = true;
            }
        }
        if (!known && equals_ignoring_case(tag, "/font")) {
            if (!fonts.empty()) {
                out += fonts.back();
                fonts.pop_back();
            }
            known = true;
        }
        if (!known && tag.size() > 4 && equals_ignoring_case(tag.substr(0, 4), "font") &&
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
                if (equals_ignoring_case(name, "color")) {
                    if (const auto rgb = srt_colour(value)) {
                        set += "\\c&H" + hex_byte(rgb->blue, true) + hex_byte(rgb->green, true) +
                               hex_byte(rgb->red, true) + "&";
                        undo += "\\c";
                    }
                } else if (equals_ignoring_case(name, "face") && font_name_problem(value).empty()) {
                    set += "\\fn" + std::string(value);
                    undo += "\\fn";
                } else if (equals_ignoring_case(name, "size") && !value.empty() &&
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

std::size_t ass_form(std::string_view utf8_text, const Inserts& inserts, const Put& put) {
    put(byte_order_mark(Encoding::utf8_bom));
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
    put("Style: Default," + inserts.font + "," + inserts.size_number +
        ",&H00FFFFFF,&H000000FF,&H00" + inserts.outline_bgr +
        ",&H80000000,0,0,0,0,100,100,0,0,1,2,1,2,10,10,10,1\r\n");
    put("\r\n[Events]\r\n"
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n");
    std::size_t count = 0;
    std::string dialogue;
    std::vector<std::string> fonts;
    for_each_srt_cue(utf8_text, [&](const SrtCue& cue) {
        dialogue = "Dialogue: 0," + ass_time(cue.start_ms) + "," + ass_time(cue.end_ms) +
                   ",Default,,0,0,0,,";
        if (const std::string* caption = inserts.caption_for(count)) {
            dialogue +=
                "{\\fn" + inserts.promo_font + "\\fs" + inserts.promo_size_number + "}" + *caption;
            if (!cue.lines.empty()) dialogue += "\\N{\\r}";
        }
        fonts.clear();
        for (std::size_t i = 0; i < cue.lines.size(); ++i) {
            if (i > 0) dialogue += "\\N";
            append_ass_text(cue.lines[i], fonts, dialogue);
        }
        dialogue += kCrLf;
        put(dialogue);
        ++count;
    });
    return count;
}

// Gathers small pieces into larger ones, each transcoded to UTF-16.
class Utf16Writer {
public:
    Utf16Writer(bool big_endian, const Put& put) : big_endian_(big_endian), put_(put) {}
    ~Utf16Writer() { flush(); }
    void write(std::string_view utf8) {
        append_utf16(utf8, big_endian_, buffer_);
        if (buffer_.size() >= (1u << 16)) flush();
    }
    void flush() {
        if (!buffer_.empty()) put_(buffer_);
        buffer_.clear();
    }

private:
    bool big_endian_;
    const Put& put_;
    std::string buffer_;
};

}  // namespace

bool is_bigsub_script(std::string_view bytes) noexcept {
    if (bytes.starts_with(byte_order_mark(Encoding::utf8_bom))) bytes.remove_prefix(3);
    constexpr std::string_view kHead = "[Script Info]\r\n";
    return bytes.starts_with(kHead) && bytes.substr(kHead.size()).starts_with(kAssMarker);
}

std::optional<Form> form_named(std::string_view name) noexcept {
    if (name == "braces") return Form::braces;
    if (name == "font") return Form::font;
    if (name == "ass") return Form::ass;
    return std::nullopt;
}

std::optional<LineEnds> line_ends_named(std::string_view name) noexcept {
    if (name == "crlf") return LineEnds::crlf;
    if (name == "any") return LineEnds::any;
    return std::nullopt;
}

std::optional<RgbColour> rgb_from_hex(std::string_view text) noexcept {
    if (text.size() != 6) return std::nullopt;
    std::uint8_t v[3] = {};
    for (std::size_t i = 0; i < 6; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        v[i / 2] = static_cast<std::uint8_t>(v[i / 2] * 16 + digit);
    }
    return RgbColour{v[0], v[1], v[2]};
}

std::string font_name_problem(std::string_view name) {
    if (name.empty()) return "the font name is empty";
    if (!is_valid_utf8(name)) return "the font name is not valid UTF-8";
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 ||
            std::string_view(",{}\\\"<>").find(c) != std::string_view::npos) {
            return "a font name cannot hold control characters or any of , { } \\ \" < >";
        }
    }
    return {};
}

FileConversion convert_file_to(std::string_view bytes, const ConversionOptions& options,
                               const Put& put) {
    FileConversion result;
    result.encoding = detect_encoding(bytes);
    const Encoding encoding = result.encoding;
    const bool utf16 = encoding == Encoding::utf16le || encoding == Encoding::utf16be;
    const std::string_view bom = byte_order_mark(encoding);
    if (!options.font.empty()) result.error = font_name_problem(options.font);
    if (result.error.empty() && !utf16) {
        if (const void* zero = std::memchr(bytes.data(), 0, bytes.size())) {
            // Writing back would lose everything after it.
            result.error = "holds a zero byte at offset " +
                           std::to_string(static_cast<const char*>(zero) - bytes.data()) +
                           " (not a text file?)";
        }
    }
    if (!result.error.empty()) return result;

    // The text to convert: GBK as it is, everything else as UTF-8.
    std::string owned;
    std::string_view text = bytes.substr(bom.size());
    if (utf16) {
        Transcoded transcoded = utf16_to_utf8(text, encoding == Encoding::utf16be);
        if (!transcoded.ok) {
            result.error = transcoded.error;
            return result;
        }
        owned = std::move(transcoded.text);
        text = owned;
    }
    const bool ansi = encoding == Encoding::ansi;
    if (options.form == Form::ass && ansi) {
        owned = gbk_to_utf8(text);
        text = owned;
    }

    Inserts inserts;
    result.error = make_inserts(options, !ansi || options.form == Form::ass, inserts);
    if (!result.error.empty()) return result;

    std::size_t count = 0;
    if (options.form == Form::ass) {
        count = ass_form(text, inserts, put);
    } else if (utf16) {
        put(bom);
        Utf16Writer writer(encoding == Encoding::utf16be, put);
        const Put to_utf16 = [&writer](std::string_view piece) { writer.write(piece); };
        count = options.form == Form::braces
                    ? braces_form(text, options.line_ends, false, inserts, to_utf16)
                    : font_form(text, options.line_ends, false, inserts, to_utf16);
    } else {
        put(bom);
        if (options.form == Form::font) {
            count = font_form(text, options.line_ends, ansi, inserts, put);
        } else if (ansi && options.line_ends == LineEnds::crlf && options.captions) {
            // Today's pass, with today's bytes.
            return {
                true, {}, encoding, convert_subtitles_to(text, inserts.style, inserts.promo, put)};
        } else {
            count = braces_form(text, options.line_ends, ansi, inserts, put);
        }
    }
    result.ok = true;
    result.count = clamp_count(count);
    return result;
}

ConvertedFile convert_file(std::string_view bytes, const ConversionOptions& options) {
    ConvertedFile result;
    static_cast<FileConversion&>(result) = convert_file_to(
        bytes, options, [&result](std::string_view piece) { result.output.append(piece); });
    if (!result.ok) result.output.clear();
    return result;
}

}  // namespace bigsub
