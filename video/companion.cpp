#include "video/companion.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "core/codecs/codec.h"
#include "core/forms/file_conversion.h"
#include "core/forms/forms.h"

namespace bigsub {
namespace {

constexpr std::string_view kDialogue = "Dialogue: ";
constexpr std::string_view kTitleMark = " (BigSub ";

std::uint16_t be16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                      static_cast<unsigned char>(bytes[at + 1]));
}
std::uint32_t be32(std::string_view bytes, std::size_t at) {
    return (std::uint32_t{be16(bytes, at)} << 16) | be16(bytes, at + 2);
}
void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}
void put32(std::string& out, std::uint32_t value) {
    put16(out, value >> 16);
    put16(out, value & 0xFFFF);
}

// Characters (code points) of UTF-8 text: mov_text counts its style ranges so.
std::size_t characters(std::string_view utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The fields of an ASS line after its key, split at the first `fields` - 1 commas.
std::optional<std::array<std::string_view, 2>> split_after(std::string_view line,
                                                           std::size_t commas) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < commas; ++i) {
        at = line.find(',', at);
        if (at == std::string_view::npos) return std::nullopt;
        ++at;
    }
    return std::array<std::string_view, 2>{line.substr(0, at), line.substr(at)};
}

// A script made of `header` and one Dialogue line, scaled; the scaled
// Dialogue line's fields after its key, or nothing.
std::optional<std::string> scaled_dialogue(std::string_view header, std::string_view fields,
                                           double percent, const AssLook& look, SignScaling signs) {
    std::string script(header);
    if (!script.empty() && script.back() != '\n') script += "\r\n";
    script += kDialogue;
    script += fields;
    script += "\r\n";
    const ScaledScript scaled = scale_script(script, percent, look, Encoding::utf8, signs);
    if (!scaled.ok) return std::nullopt;
    const std::string_view out = scaled.output;
    const std::size_t at = out.rfind(kDialogue);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view line = out.substr(at + kDialogue.size());
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return std::string(line);
}

struct LanguageName {
    std::string_view code;
    std::string_view name;
};
constexpr LanguageName kLanguages[] = {
    {"chi", "中文"},     {"zho", "中文"},       {"zh", "中文"},       {"eng", "English"},
    {"en", "English"},   {"jpn", "日本語"},     {"ja", "日本語"},     {"kor", "한국어"},
    {"ko", "한국어"},    {"fre", "Français"},   {"fra", "Français"},  {"fr", "Français"},
    {"ger", "Deutsch"},  {"deu", "Deutsch"},    {"de", "Deutsch"},    {"spa", "Español"},
    {"es", "Español"},   {"rus", "Русский"},    {"ru", "Русский"},    {"por", "Português"},
    {"pt", "Português"}, {"ita", "Italiano"},   {"it", "Italiano"},   {"ara", "العربية"},
    {"tha", "ไทย"},      {"vie", "Tiếng Việt"}, {"vi", "Tiếng Việt"},
};

}  // namespace

CompanionMaker::CompanionMaker(const CompanionSettings& settings) : settings_(settings) {
    settings_.conversion.form = Form::ass;
    settings_.conversion.encoding = Encoding::utf8;
    InsertsResult made = make_inserts(settings_.conversion, codec_of(Encoding::utf8));
    if (!made.error.empty()) {
        error_ = made.error;
        return;
    }
    inserts_ = std::move(made.inserts);
    // Each cue is converted on its own: the promotional captions are put in
    // here, by their place in the whole track.
    settings_.conversion.captions = false;
    const ConvertedOutput script =
        convert_file("1\r\n00:00:00,000 --> 00:00:01,000\r\nx\r\n", settings_.conversion);
    if (!script.ok) {
        error_ = script.error;
        return;
    }
    std::string_view header = script.output;
    if (header.starts_with("\xEF\xBB\xBF")) header.remove_prefix(3);
    header = header.substr(0, header.find(kDialogue));
    text_header_ = std::string(header);
    int size = 0;
    for (const char c : inserts_.size_number) {
        if (c < '0' || c > '9') break;
        size = std::min(size * 10 + (c - '0'), 255);
    }
    mov_text_size_ = std::max(size, 1);
}

std::optional<std::string> CompanionMaker::scaled_header(std::string_view header) const {
    const ScaledScript scaled = scale_script(
        header, settings_.ass_percent, settings_.conversion.look, Encoding::utf8, settings_.signs);
    if (!scaled.ok) return std::nullopt;
    return scaled.output;
}

std::string CompanionMaker::event_for_text(std::string_view text, TextKind kind, std::size_t count,
                                           std::size_t read_order) const {
    std::string cue = kind == TextKind::webvtt ? webvtt_as_subrip(text) : std::string(text);
    // One cue, whatever its own line ends; a blank line inside it stays text.
    std::string srt = "1\r\n00:00:00,000 --> 00:00:01,000\r\n";
    for (std::size_t i = 0; i < cue.size(); ++i) {
        if (cue[i] == '\r' && i + 1 < cue.size() && cue[i + 1] == '\n') continue;
        srt += cue[i] == '\r' || cue[i] == '\n' ? std::string("\r\n") : std::string(1, cue[i]);
    }
    srt += "\r\n";
    std::string joined;
    const ConvertedOutput script = convert_file(srt, settings_.conversion);
    if (script.ok) {
        // Text that looks like a cue of its own comes out as more events:
        // they are one cue here.
        std::string_view rest = script.output;
        for (std::size_t at; (at = rest.find(kDialogue)) != std::string_view::npos;) {
            rest.remove_prefix(at + kDialogue.size());
            const std::size_t end = rest.find("\r\n");
            const auto fields = split_after(rest.substr(0, end), 9);
            if (fields) {
                if (!joined.empty()) joined += "\\N";
                joined += (*fields)[1];
            }
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end);
        }
    }
    std::string event = std::to_string(read_order) + ",0,Default,,0,0,0,,";
    if (const std::string* caption = inserts_.caption_for(count)) {
        event +=
            "{\\fn" + inserts_.promo_font + "\\fs" + inserts_.promo_size_number + "}" + *caption;
        if (!joined.empty()) event += "\\N{\\r}";
    }
    return event + joined;
}

std::optional<std::string> CompanionMaker::scaled_event(std::string_view header,
                                                        std::string_view event) const {
    // ReadOrder,Layer,Style,... : the Dialogue line is Layer,Start,End,Style,...
    const auto order = split_after(event, 1);
    if (!order) return std::nullopt;
    const auto layer = split_after((*order)[1], 1);
    if (!layer) return std::nullopt;
    const std::string fields =
        std::string((*layer)[0]) + "0:00:00.00,0:00:00.00," + std::string((*layer)[1]);
    const auto scaled = scaled_dialogue(header, fields, settings_.ass_percent,
                                        settings_.conversion.look, settings_.signs);
    if (!scaled) return std::nullopt;
    const auto scaled_layer = split_after(*scaled, 1);
    const auto rest = scaled_layer ? split_after((*scaled_layer)[1], 2) : std::nullopt;
    if (!rest) return std::nullopt;
    return std::string((*order)[0]) + std::string((*scaled_layer)[0]) + std::string((*rest)[1]);
}

std::string CompanionMaker::mov_text_description(std::string_view original) const {
    // displayFlags, justification and background, then the text box: kept;
    // the default style gets font 1 at our size; the font table names it.
    constexpr std::size_t kBoxEnd = 18;
    std::string out;
    if (original.size() >= kBoxEnd) {
        out = std::string(original.substr(0, kBoxEnd));
    } else {
        out = std::string("\0\0\0\0\x01\xFF\0\0\0\0\0\0\0\0\0\0\0\0", kBoxEnd);
    }
    put16(out, 0);                                       // startChar
    put16(out, 0);                                       // endChar
    put16(out, 1);                                       // font 1
    out += original.size() >= 30 ? original[24] : '\0';  // bold, italic, underline kept
    out += static_cast<char>(mov_text_size_);
    if (original.size() >= 30) {
        out += original.substr(26, 4);  // the text colour kept
    } else {
        out += std::string("\xFF\xFF\xFF\xFF", 4);
    }
    const std::string font = inserts_.font.substr(0, 255);
    put32(out, static_cast<std::uint32_t>(8 + 2 + 2 + 1 + font.size()));
    out += "ftab";
    put16(out, 1);
    put16(out, 1);
    out += static_cast<char>(font.size());
    out += font;
    return out;
}

std::string CompanionMaker::mov_text_sample(std::string_view sample, std::size_t count) const {
    if (sample.size() < 2) return std::string(sample);
    const std::size_t length = std::min<std::size_t>(be16(sample, 0), sample.size() - 2);
    std::string text(sample.substr(2, length));
    std::size_t shift = 0;
    if (const std::string* caption = inserts_.caption_for(count)) {
        const std::string line = *caption + (text.empty() ? "" : "\n");
        shift = characters(line);
        text = line + text;
    }
    std::string out;
    put16(out, static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), 0xFFFF)));
    out += text.substr(0, 0xFFFF);
    // The boxes after the text; their style records get our size and font.
    std::size_t at = 2 + length;
    while (at + 8 <= sample.size()) {
        const std::uint32_t box = be32(sample, at);
        if (box < 8 || box > sample.size() - at) break;
        std::string bytes(sample.substr(at, box));
        if (bytes.compare(4, 4, "styl") == 0 && box >= 10) {
            const std::size_t entries = be16(bytes, 8);
            for (std::size_t i = 0; i < entries && 10 + (i + 1) * 12 <= bytes.size(); ++i) {
                const std::size_t record = 10 + i * 12;
                std::string moved;
                put16(moved, static_cast<std::uint32_t>(be16(bytes, record) + shift));
                put16(moved, static_cast<std::uint32_t>(be16(bytes, record + 2) + shift));
                put16(moved, 1);
                bytes.replace(record, 6, moved);
                bytes[record + 7] = static_cast<char>(mov_text_size_);
            }
        } else if (shift > 0 && (bytes.compare(4, 4, "hlit") == 0) && box >= 12) {
            std::string moved;
            put16(moved, static_cast<std::uint32_t>(be16(bytes, 8) + shift));
            put16(moved, static_cast<std::uint32_t>(be16(bytes, 10) + shift));
            bytes.replace(8, 4, moved);
        }
        out += bytes;
        at += box;
    }
    return out;
}

std::string CompanionMaker::title(std::string_view language, std::string_view own_title,
                                  TextKind kind) const {
    std::string name;
    for (const LanguageName& entry : kLanguages) {
        if (entry.code == language) name = std::string(entry.name);
    }
    if (name.empty()) name = std::string(own_title);
    if (name.empty()) name = std::string(language);
    if (name.empty() || name == "und") name = "Subtitles";
    std::string amount;
    if (kind == TextKind::ass) {
        char text[32];
        const double percent = settings_.ass_percent;
        const auto whole = static_cast<long long>(percent);
        if (static_cast<double>(whole) == percent) {
            amount = std::to_string(whole) + "%";
        } else {
            std::snprintf(text, sizeof text, "%.2f%%", percent);
            amount = text;
        }
    } else {
        amount = inserts_.size_number;
    }
    return name + std::string(kTitleMark) + amount + ")";
}

bool is_companion_title(std::string_view title) {
    const std::size_t at = title.rfind(kTitleMark);
    return at != std::string_view::npos && title.ends_with(")");
}

std::string webvtt_as_subrip(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kReferences = {{
        {"&amp;", "&"},
        {"&lt;", "<"},
        {"&gt;", ">"},
        {"&nbsp;", "\xC2\xA0"},
        {"&lrm;", "\xE2\x80\x8E"},
        {"&rlm;", "\xE2\x80\x8F"},
    }};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '<') {
            const std::size_t close = text.find('>', i);
            if (close == std::string_view::npos) break;
            std::string_view tag = text.substr(i + 1, close - i - 1);
            const bool end = tag.starts_with("/");
            if (end) tag.remove_prefix(1);
            tag = tag.substr(0, tag.find_first_of(". \t"));
            if (tag == "b" || tag == "i" || tag == "u") {
                out += end ? "</" : "<";
                out += tag;
                out += '>';
            }
            i = close + 1;
            continue;
        }
        if (text[i] == '&') {
            bool read = false;
            for (const auto& [reference, character] : kReferences) {
                if (text.substr(i).starts_with(reference)) {
                    out += character;
                    i += reference.size();
                    read = true;
                    break;
                }
            }
            if (read) continue;
        }
        out += text[i++];
    }
    return out;
}

}  // namespace bigsub
