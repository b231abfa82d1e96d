#include "core/forms/unconvert.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/forms/braces_pass.h"
#include "core/forms/file_conversion.h"
#include "core/forms/inserts.h"
#include "core/layout/line_breaks.h"
#include "core/srt/timing_line.h"
#include "core/style/number_text.h"
#include "core/style/style_tags.h"
#include "core/text/ascii.h"
#include "core/text/line_reader.h"

namespace bigsub {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kFontClose = "</font>";
constexpr std::string_view kStyleHead = "{\\3c&H";
constexpr std::string_view kFontHead = "<font face=\"";

// What the conversion writes into a file in one code page: the inserts of
// that code page, and for GBK also UTF-8's, which the font form gives a
// plain ASCII file.
struct Shapes {
    const Codec* codec = nullptr;
    bool pairs = false;  // GBK: a byte of 0x80 or above takes the next as its partner
    std::vector<std::string> promo_fonts;
    std::vector<std::array<std::string, 5>> captions;
};

Shapes shapes_for(const Codec& codec) {
    Shapes shapes;
    shapes.codec = &codec;
    shapes.pairs = codec.stepping == Stepping::gbk_pairs;
    std::vector<const Codec*> codecs = {&codec};
    if (codec.encoding == Encoding::gbk) codecs.push_back(&codec_of(Encoding::utf8));
    for (const Codec* each : codecs) {
        const InsertsResult made = make_inserts(ConversionOptions{}, *each);
        shapes.promo_fonts.push_back(made.inserts.promo_font);
        shapes.captions.push_back(made.inserts.captions);
    }
    // The Latin stand-ins, which any file may hold: one converted in a code
    // page named by hand (windows-1252 for a GBK file) is undone whole in
    // the code page it reads as.
    std::array<std::string, 5> latin;
    for (std::size_t i = 0; i < latin.size(); ++i) latin[i] = promo_captions[i].latin;
    shapes.promo_fonts.emplace_back(kPromoFontLatin);
    shapes.captions.push_back(latin);
    return shapes;
}

bool is_digits(std::string_view line) noexcept {
    return line.find_first_not_of("0123456789 \t") == std::string_view::npos;
}

// A font name the conversion could have written: well formed in the code
// page (or UTF-8, for the font form of a plain ASCII file), and one the
// command takes.
bool font_ok(std::string_view font, const Shapes& shapes) {
    if (ascii::is_ascii(font)) return font_name_problem(font).empty();
    if (is_well_formed(*shapes.codec, font) &&
        font_name_problem(decode_to_utf8(*shapes.codec, font)).empty()) {
        return true;
    }
    return shapes.codec->encoding == Encoding::gbk && font_name_problem(font).empty();
}

// A number as number_to_text writes it, above `floor`.
bool number_ok(std::string_view text, double floor) {
    if (text == "1.#INF") return true;
    if (text.empty()) return false;
    const double value = text_to_number(text);
    return value > floor && number_to_text(value) == text;
}

bool is_caption(std::string_view text, const Shapes& shapes) {
    for (const auto& captions : shapes.captions) {
        for (const std::string& caption : captions) {
            if (text == caption) return true;
        }
    }
    return false;
}

bool is_lower_hex(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// {\3c&Hbbggrr&}{\fnFONT\fsSIZE}, SIZE as the size box takes it.
bool is_style_line(std::string_view line, const Shapes& shapes) {
    if (!line.starts_with(kStyleHead) || line.size() < kStyleHead.size() + 6) return false;
    for (std::size_t i = 0; i < 6; ++i) {
        if (!is_lower_hex(line[kStyleHead.size() + i])) return false;
    }
    line.remove_prefix(kStyleHead.size() + 6);
    constexpr std::string_view kMiddle = "&}{\\fn";
    if (!line.starts_with(kMiddle)) return false;
    line.remove_prefix(kMiddle.size());
    if (!line.ends_with('}')) return false;
    line.remove_suffix(1);
    const std::size_t fs = line.find("\\fs");
    if (fs == std::string_view::npos) return false;
    const std::string_view font = line.substr(0, fs);
    const std::string_view size = line.substr(fs + 3);
    const bool gbk = shapes.codec->encoding == Encoding::gbk;
    if (!font_ok(font, shapes) || size.empty() || (!gbk && !ascii::is_ascii(size))) return false;
    // The size as typed: the box takes no control characters, nor would a
    // brace or backslash leave the tag whole.
    for (const char c : size) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '{' || c == '}' ||
            c == '\\') {
            return false;
        }
    }
    return style_tags_for(size).has_value();
}

// {}{\fn宋体\fsN}CAPTION
bool is_braces_caption(std::string_view line, const Shapes& shapes) {
    for (const std::string& promo_font : shapes.promo_fonts) {
        const std::string head = "{}{\\fn" + promo_font + "\\fs";
        if (!line.starts_with(head)) continue;
        const std::string_view rest = line.substr(head.size());
        const std::size_t close = rest.find('}');
        if (close != std::string_view::npos && number_ok(rest.substr(0, close), 3.0) &&
            is_caption(rest.substr(close + 1), shapes)) {
            return true;
        }
    }
    return false;
}

// The length of <font face="FONT" size="N"> at the start of the line, or 0.
std::size_t font_opener(std::string_view line, const Shapes& shapes) {
    if (!line.starts_with(kFontHead)) return 0;
    const std::size_t quote = line.find('"', kFontHead.size());
    if (quote == std::string_view::npos) return 0;
    constexpr std::string_view kSize = "\" size=\"";
    if (line.substr(quote, kSize.size()) != kSize) return 0;
    const std::size_t number = quote + kSize.size();
    const std::size_t end = line.find("\">", number);
    if (end == std::string_view::npos) return 0;
    const std::string_view font = line.substr(kFontHead.size(), quote - kFontHead.size());
    if (!font_ok(font, shapes) || !number_ok(line.substr(number, end - number), 1.0)) return 0;
    return end + 2;
}

// <font face="宋体" size="N">CAPTION</font>
bool is_font_caption(std::string_view line, const Shapes& shapes) {
    if (!line.ends_with(kFontClose)) return false;
    for (const std::string& promo_font : shapes.promo_fonts) {
        const std::string head = std::string(kFontHead) + promo_font + "\" size=\"";
        if (!line.starts_with(head)) continue;
        const std::string_view rest = line.substr(head.size());
        const std::size_t end = rest.find("\">");
        if (end == std::string_view::npos || end + 2 + kFontClose.size() > rest.size()) continue;
        const std::string_view caption =
            rest.substr(end + 2, rest.size() - end - 2 - kFontClose.size());
        if (number_ok(rest.substr(0, end), 3.0) && is_caption(caption, shapes)) return true;
    }
    return false;
}

// Whether a line end right after `line` (which starts where a line starts)
// was one: in GBK, a byte of 0x80 or above may have taken its first byte as
// its partner.
bool ends_clean(std::string_view line, LineEnds ends, bool pairs) noexcept {
    if (!pairs) return true;
    if (ends == LineEnds::crlf) {
        std::size_t run = 0;
        while (run < line.size() &&
               static_cast<unsigned char>(line[line.size() - 1 - run]) >= 0x80) {
            ++run;
        }
        return run % 2 == 0;
    }
    return true;  // split at any line end, a line end is never part of a character
}

// One pass over a text split as the conversion splits it with `ends`,
// taking out one layer of inserts after each timing line.
class Pass {
public:
    Pass(std::string_view text, LineEnds ends, const Shapes& shapes)
        : text_(text), ends_(ends), shapes_(shapes) {}

    // The text without what was found, or nothing when nothing was.
    std::optional<std::string> run() {
        LineReader reader(text_, ends_, shapes_.pairs);
        std::string_view line, end;
        while (reader.next(line, end)) {
            if (end.empty()) continue;  // nothing follows the last line
            if (braces(line, end, reader)) continue;
            if (cue_timing(line)) font(end, reader);
        }
        if (!found_) return std::nullopt;
        out_.append(text_.substr(copied_));
        return std::move(out_);
    }

private:
    // Leaves a piece of the text (a view into it, after the last one) out.
    void cut(std::string_view piece) {
        const auto at = static_cast<std::size_t>(piece.data() - text_.data());
        out_.append(text_.substr(copied_, at - copied_));
        copied_ = at + piece.size();
        found_ = true;
    }

    // BigSub's line breaks in a piece of a cue's text, at the starts of
    // characters (a GBK pair's second byte may be a brace or backslash).
    void cut_breaks(std::string_view piece) {
        const bool stepped = shapes_.codec->stepping != Stepping::utf8 &&
                             shapes_.codec->stepping != Stepping::single_byte;
        for (std::size_t i = piece.find(kSrtBreak.front()); i < piece.size();) {
            if (piece.substr(i).starts_with(kSrtBreak)) {
                cut(piece.substr(i, kSrtBreak.size()));
                i += kSrtBreak.size();
            } else {
                i += stepped ? std::max<std::size_t>(
                                   1, character_length(*shapes_.codec, piece.substr(i)))
                             : 1;
            }
            if (!stepped) i = piece.find(kSrtBreak.front(), i);
        }
    }

    // The breaks in the text lines after a timing line whose braces were
    // just taken out, up to the blank line that ends the cue.
    void cut_cue_breaks(const LineReader& reader) {
        LineReader ahead = reader;
        std::string_view line, end;
        while (ahead.next(line, end) && !ascii::is_blank_line(line) && !timing(line)) {
            cut_breaks(line);
        }
    }

    // From the start of `first` to the end of `last` and its line end (the
    // reader may hand a line end over as a constant, not a view into the text).
    static std::string_view span(std::string_view first, std::string_view last,
                                 std::string_view last_end) noexcept {
        return {first.data(), static_cast<std::size_t>(last.data() + last.size() + last_end.size() -
                                                       first.data())};
    }

    // [caption line] style line, each ending in `end`; moves the reader past them.
    std::optional<std::string_view> style_group(LineReader& reader, std::string_view end) {
        LineReader ahead = reader;
        std::string_view first, first_end;
        if (!ahead.next(first, first_end) || first_end != end) return std::nullopt;
        if (is_style_line(first, shapes_)) {
            reader = ahead;
            return span(first, first, first_end);
        }
        std::string_view style, style_end;
        if (!is_braces_caption(first, shapes_) || !ahead.next(style, style_end) ||
            style_end != end || !is_style_line(style, shapes_)) {
            return std::nullopt;
        }
        reader = ahead;
        return span(first, style, style_end);
    }

    // The braces form: a timing line's end (CR LF with one more CR before
    // it), then the caption and style lines.
    bool braces(std::string_view line, std::string_view end, LineReader& reader) {
        if (ends_ == LineEnds::crlf) {
            if (end != kCrLf || !line.ends_with('\r')) return false;
            // Each conversion by the window put one more CR and one more
            // group here: all of them go in one pass, however many.
            std::size_t crs = 0;
            while (crs < line.size() && line[line.size() - 1 - crs] == '\r') ++crs;
            std::vector<LineReader> after_group;
            std::vector<std::string_view> groups;
            LineReader ahead = reader;
            while (groups.size() < crs) {
                const auto group = style_group(ahead, kCrLf);
                if (!group) break;
                groups.push_back(*group);
                after_group.push_back(ahead);
            }
            std::size_t layers = groups.size();
            while (layers > 0) {
                const std::string_view timing_line = line.substr(0, line.size() - layers);
                if (timing(timing_line) && ends_clean(timing_line, ends_, shapes_.pairs)) break;
                --layers;
            }
            if (layers == 0) return false;
            cut(line.substr(line.size() - layers));
            cut(span(groups.front(), groups[layers - 1], {}));
            reader = after_group[layers - 1];
            cut_cue_breaks(reader);
            return true;
        }
        if (!timing(line)) return false;
        if (end == "\r") {
            // Split at any line end, CR CR LF is a line ended by the extra
            // CR and an empty one.
            LineReader ahead = reader;
            std::string_view empty, empty_end;
            if (ahead.next(empty, empty_end) && empty.empty() && empty_end == kCrLf) {
                if (const auto group = style_group(ahead, kCrLf)) {
                    reader = ahead;
                    cut(std::string_view(line.data() + line.size(), 1));
                    cut(*group);
                    cut_cue_breaks(reader);
                    return true;
                }
            }
        }
        if (end == kCrLf) return false;
        // Stacked groups (conversions with this split, one after another)
        // all go in one pass.
        std::optional<std::string_view> all;
        while (const auto group = style_group(reader, end)) {
            all = span(all ? *all : *group, *group, {});
        }
        if (!all) return false;
        cut(*all);
        cut_cue_breaks(reader);
        return true;
    }

    // A text line of the cue as the conversion judged it: `first` right
    // after the timing line; `after` reads on after it.
    bool cue_text(std::string_view line, bool first, const LineReader& after) const {
        if (ascii::is_blank_line(line) || cue_timing(line)) return false;
        if (first || !is_digits(line)) return true;
        LineReader ahead = after;
        std::string_view next, next_end;
        if (!ahead.next(next, next_end)) return true;
        // The conversion looked at the next line without the </font> it
        // put there when that line closes the cue (nothing text follows).
        if (next.ends_with(kFontClose)) {
            LineReader beyond = ahead;
            std::string_view then, then_end;
            if (!(beyond.next(then, then_end) && plain_cue_text(then, beyond))) {
                next.remove_suffix(kFontClose.size());
            }
        }
        return !cue_timing(next);
    }

    // The same for a line after the cue, which the conversion left as it was.
    bool plain_cue_text(std::string_view line, const LineReader& after) const {
        if (ascii::is_blank_line(line) || cue_timing(line)) return false;
        if (!is_digits(line)) return true;
        LineReader ahead = after;
        std::string_view next, next_end;
        return !(ahead.next(next, next_end) && cue_timing(next));
    }

    // The braces form's timing line, and the font form's.
    bool timing(std::string_view line) const noexcept {
        return is_timing_line_in(*shapes_.codec, line);
    }
    bool cue_timing(std::string_view line) const noexcept {
        return is_cue_timing_line_in(*shapes_.codec, line);
    }

    // The font form: a caption line right after the timing line, then the
    // cue's text lines in one <font face size> ... </font>.
    void font(std::string_view end, LineReader& reader) {
        LineReader ahead = reader;
        std::string_view line, line_end;
        if (ahead.next(line, line_end) && line_end == end && is_font_caption(line, shapes_)) {
            cut(span(line, line, line_end));
            reader = ahead;
        }
        ahead = reader;
        if (!ahead.next(line, line_end)) return;
        const std::size_t open = font_opener(line, shapes_);
        if (open == 0) return;
        const std::string_view opener = line.substr(0, open);
        std::string_view current = line.substr(open);
        bool split_in_doubt = false;
        for (bool first = true;; first = false) {
            // Where a line holds a CR or LF, the two splits (at CR LF only,
            // at any line end) see different lines, and a line that starts
            // with a wrapper of its own may start another cue as the
            // conversion split the file: the tags of two cues must not be
            // paired. (Elsewhere such a line is a wrapped cue of an earlier
            // conversion, inside the wrapper of a later one.)
            split_in_doubt = split_in_doubt || current.find_first_of("\r\n") != current.npos;
            if (!first && split_in_doubt && font_opener(current, shapes_) != 0) return;
            if (current.ends_with(kFontClose)) {
                const std::string_view text = current.substr(0, current.size() - kFontClose.size());
                LineReader next = ahead;
                if (cue_text(text, first, ahead) && ends_clean(text, ends_, shapes_.pairs) &&
                    !(next.next(line, line_end) && plain_cue_text(line, next))) {
                    cut(opener);
                    const char* const inside = opener.data() + opener.size();
                    cut_breaks(
                        {inside, static_cast<std::size_t>(current.data() + text.size() - inside)});
                    cut(current.substr(text.size()));
                    reader = ahead;
                    return;
                }
            }
            if (!cue_text(current, first, ahead) || !ahead.next(current, line_end)) return;
        }
    }

    std::string_view text_;
    LineEnds ends_;
    const Shapes& shapes_;
    std::string out_;
    std::size_t copied_ = 0;
    bool found_ = false;
};

}  // namespace

ByteBuffer Unconverted::original() const {
    ByteBuffer bytes(text.bom);
    const Encoding encoding = text.encoding;
    if (encoding == Encoding::utf16le || encoding == Encoding::utf16be) {
        append_utf16(text.text(), encoding == Encoding::utf16be, bytes);
    } else {
        bytes.append(text.text());
    }
    return bytes;
}

namespace {

// Takes the inserts out as the conversion writes them in the text's codec.
Unconverted unconvert_in(const SubtitleText& file) {
    Unconverted result;
    // The conversion writes no such file.
    if (!file.ok()) return result;
    const std::string_view text = file.text();
    // Every insert holds one of these; most files hold neither, and are
    // passed over at the speed of a search.
    if (text.find(kStyleHead) == std::string_view::npos &&
        text.find(kFontHead) == std::string_view::npos) {
        return result;
    }

    const Shapes shapes = shapes_for(file.text_codec());
    // Each split in turn until neither finds anything more: a file converted
    // several times (or with either split) loses one layer per pass.
    std::string current;
    std::string_view view = text;
    constexpr std::array<LineEnds, 2> kSplits = {LineEnds::crlf, LineEnds::any};
    std::size_t split = 0;
    for (int clean = 0; clean < 2;) {
        std::optional<std::string> stripped = Pass(view, kSplits[split], shapes).run();
        if (stripped) {
            current = std::move(*stripped);
            view = current;
            clean = 0;
            result.found = true;
        } else {
            ++clean;
            split ^= 1;
        }
    }
    if (!result.found) return result;
    // The text as read is not copied: a UTF-16 file's is its whole decoding.
    result.text.encoding = file.encoding;
    result.text.named = file.named;
    result.text.bom = file.bom;
    result.text.bytes = file.bytes;
    result.text.held = std::move(current);
    return result;
}

// The bytes with what looks like BigSub's inserts set aside (style and
// caption lines, the font form's wrappers and caption lines), for telling
// the code page the file had before it was converted: the inserts' own
// characters (a font name, a caption) must not sway that. Rough on purpose:
// the exact undo in the code page found comes after.
std::string set_aside_inserts(std::string_view bytes) {
    // Detection reads a sample from the first byte of 0x80 or above on: a
    // megabyte past it is plenty, and a big file is not copied whole.
    constexpr std::size_t kPastFirstHigh = std::size_t{1} << 20;
    std::string kept;
    std::size_t first_high = std::string_view::npos;
    std::size_t at = 0;
    while (at < bytes.size() &&
           (first_high == std::string_view::npos || kept.size() - first_high < kPastFirstHigh)) {
        std::size_t end = bytes.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(at, end - at);
        const std::size_t next = end < bytes.size() ? end + 1 : end;
        const std::string_view line_end = bytes.substr(end, next - end);
        at = next;
        const bool promo = line.find("igSub") != std::string_view::npos ||
                           line.find("bigsub.") != std::string_view::npos;
        if (line.starts_with(kStyleHead) || line.starts_with("{}{\\fn") ||
            (promo && line.starts_with(kFontHead) && line.ends_with(kFontClose))) {
            continue;
        }
        if (line.starts_with(kFontHead)) {
            const std::size_t open = line.find("\">");
            if (open != std::string_view::npos) line.remove_prefix(open + 2);
        }
        if (line.ends_with(kFontClose)) line.remove_suffix(kFontClose.size());
        // BigSub's breaks in long lines go too: their brace after a high
        // byte reads as a double-byte character's second byte.
        std::string unbroken;
        if (line.find(kSrtBreak) != std::string_view::npos) {
            for (std::size_t from = 0;;) {
                const std::size_t found = line.find(kSrtBreak, from);
                unbroken.append(line.substr(from, found - from));
                if (found == std::string_view::npos) break;
                from = found + kSrtBreak.size();
            }
            line = unbroken;
        }
        if (first_high == std::string_view::npos) {
            const auto high = std::find_if(line.begin(), line.end(), ascii::is_high);
            if (high != line.end()) {
                first_high = kept.size() + static_cast<std::size_t>(high - line.begin());
            }
        }
        kept.append(line);
        kept.append(line_end);
    }
    return kept;
}

}  // namespace

Unconverted unconvert_text(const SubtitleText& file, const ConversionOptions& options) {
    // A named code page, or one a byte order mark decides, is the original's.
    if (!file.ok() || file.named || !file.bom.empty()) return unconvert_in(file);
    Unconverted none;
    if (file.bytes.find(kStyleHead) == std::string_view::npos &&
        file.bytes.find(kFontHead) == std::string_view::npos) {
        return none;
    }
    // The inserts are taken out in the code page the original was detected
    // in, which the inserts themselves may hide (a font name in a few high
    // bytes can tip a short file to another code page). Each candidate is
    // tried in turn, most likely first; it holds when the bytes left read
    // as that same code page, as the conversion saw them.
    std::optional<Unconverted> first_found;
    std::vector<Encoding> tried;
    const auto holds = [&](Encoding candidate) {
        if (std::find(tried.begin(), tried.end(), candidate) != tried.end()) return false;
        tried.push_back(candidate);
        SubtitleText in_candidate = file;
        in_candidate.encoding = candidate;
        in_candidate.held.reset();
        Unconverted result = unconvert_in(in_candidate);
        if (!result.found) return false;
        if (detect_encoding(result.text.text(), options.first_guess) == candidate) {
            first_found = std::move(result);
            return true;
        }
        if (!first_found) first_found = std::move(result);
        return false;
    };
    if (holds(detect_encoding(set_aside_inserts(file.bytes), options.first_guess)) ||
        holds(file.encoding)) {
        return std::move(*first_found);
    }
    // Every other code page only when the likely ones found inserts that
    // do not read back.
    if (first_found) {
        for (const Codec& codec : all_codecs()) {
            if (codec.bom.empty() && holds(codec.encoding)) return std::move(*first_found);
        }
    }
    // Nothing reads back as the code page it was found in: the file was
    // converted in a code page named by hand, which the best guess stands for.
    if (first_found) return std::move(*first_found);
    return none;
}

Unconverted unconvert_file(std::string_view bytes, const ConversionOptions& options) {
    return unconvert_text(subtitle_text(bytes, options), options);
}

}  // namespace bigsub
