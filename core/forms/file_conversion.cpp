#include "core/forms/file_conversion.h"

#include "core/codecs/encoding.h"
#include "core/forms/inserts.h"
#include "core/text/ascii.h"

namespace bigsub {
namespace {

// Gathers small pieces into larger ones, each transcoded from UTF-8 into
// the file's code page (UTF-16), before they go on.
class TranscodingSink {
public:
    TranscodingSink(const Codec& codec, const PieceSink& put) : codec_(codec), put_(put) {}
    ~TranscodingSink() { flush(); }
    TranscodingSink(const TranscodingSink&) = delete;
    TranscodingSink& operator=(const TranscodingSink&) = delete;

    void write(std::string_view utf8) {
        append_utf16(utf8, codec_.stepping == Stepping::utf16be, buffer_);
        if (buffer_.size() >= (1u << 16)) flush();
    }
    void flush() {
        if (!buffer_.empty()) put_(buffer_);
        buffer_.clear();
    }

private:
    const Codec& codec_;
    const PieceSink& put_;
    std::string buffer_;
};

bool is_utf16(const Codec& codec) noexcept {
    return codec.stepping == Stepping::utf16le || codec.stepping == Stepping::utf16be;
}

}  // namespace

std::optional<LineEnds> line_ends_named(std::string_view name) noexcept {
    if (name == "follow") return LineEnds::follow;
    if (name == "crlf") return LineEnds::crlf;
    if (name == "any") return LineEnds::any;
    return std::nullopt;
}

std::optional<RgbColour> rgb_from_hex(std::string_view text) noexcept {
    if (text.size() != 6) return std::nullopt;
    std::uint8_t v[3] = {};
    for (std::size_t i = 0; i < 6; ++i) {
        const int digit = ascii::hex_value(text[i]);
        if (digit < 0) return std::nullopt;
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

Encoding encoding_for(std::string_view bytes, const ConversionOptions& options) noexcept {
    if (!options.encoding) return detect_encoding(bytes, options.first_guess);
    // A named UTF-8 keeps the byte order mark the file has.
    const Encoding named = *options.encoding;
    const std::string_view bom = byte_order_mark(Encoding::utf8_bom);
    if (named == Encoding::utf8 && bytes.starts_with(bom)) return Encoding::utf8_bom;
    if (named == Encoding::utf8_bom && !bytes.starts_with(bom)) return Encoding::utf8;
    return named;
}

const Codec& SubtitleText::text_codec() const noexcept {
    const Codec& codec = codec_of(encoding);
    return is_utf16(codec) ? codec_of(Encoding::utf8) : codec;
}

SubtitleText subtitle_text(std::string_view bytes, const ConversionOptions& options) {
    SubtitleText result;
    result.encoding = encoding_for(bytes, options);
    result.named = options.encoding.has_value();
    const Codec& codec = codec_of(result.encoding);
    // A byte order mark is kept as the file has it: a named UTF-16 may have none.
    result.bom = bytes.starts_with(codec.bom) ? codec.bom : std::string_view();
    result.bytes = bytes.substr(result.bom.size());
    // UTF-32 would pass for UTF-16 with zero characters: it is told by name.
    if (auto why = why_not_text(bytes, true)) {
        result.refusal = SubtitleText::Refusal::utf32;
        result.error = std::move(*why);
    } else if (!is_utf16(codec)) {
        if ((why = why_not_text(bytes, false))) {
            result.refusal = SubtitleText::Refusal::zero_byte;
            result.error = std::move(*why);
        }
    } else {
        Transcoded transcoded = utf16_to_utf8(result.bytes, codec.stepping == Stepping::utf16be);
        // What could be decoded is kept for showing, even when refused.
        result.held = std::move(transcoded.text);
        if (!transcoded.ok) {
            result.refusal = SubtitleText::Refusal::invalid_utf16;
            result.error = std::move(transcoded.error);
        }
    }
    return result;
}

ConversionReport convert_text_to(const SubtitleText& file, const ConversionOptions& options,
                                 const PieceSink& put) {
    ConversionReport result;
    result.encoding = file.encoding;
    const Codec& file_codec = codec_of(file.encoding);
    const FormEntry& form = form_entry(options.form);
    if (!options.font.empty()) result.error = font_name_problem(options.font);
    if (result.error.empty() && !file.ok()) result.error = file.error;
    if (!result.error.empty()) return result;

    // The text is converted in its own bytes, except UTF-16 (through UTF-8)
    // and a form that writes UTF-8 (decoded once).
    std::string_view text = file.text();
    const Codec* codec = &file.text_codec();
    std::string decoded;
    if (form.output == FormOutput::utf8_with_bom && codec->stepping != Stepping::utf8) {
        decoded = decode_to_utf8(*codec, text);
        text = decoded;
        codec = &codec_of(Encoding::utf8);
    }
    // Plain ASCII is whatever the inserts need: the window's GBK for the
    // braces form, UTF-8 for the font form, which players read as UTF-8.
    const Codec* insert_codec = codec;
    if (!file.named && form.form == Form::font && codec->encoding == Encoding::gbk &&
        ascii::is_ascii(text)) {
        insert_codec = &codec_of(Encoding::utf8);
    }

    InsertsResult made = make_inserts(options, *insert_codec);
    if (!made.error.empty()) {
        result.error = std::move(made.error);
        return result;
    }
    const FormInput input{text, *codec, made.inserts, options};
    std::size_t count = 0;
    if (form.output == FormOutput::utf8_with_bom) {
        put(byte_order_mark(Encoding::utf8_bom));
        count = form.write(input, put);
    } else if (is_utf16(file_codec)) {
        put(file.bom);
        TranscodingSink sink(file_codec, put);
        count = form.write(input, [&sink](std::string_view piece) { sink.write(piece); });
    } else {
        put(file.bom);
        count = form.write(input, put);
    }
    result.ok = true;
    result.count = clamp_count(count);
    return result;
}

ConversionReport convert_file_to(std::string_view bytes, const ConversionOptions& options,
                                 const PieceSink& put) {
    return convert_text_to(subtitle_text(bytes, options), options, put);
}

ConvertedOutput convert_text(const SubtitleText& text, const ConversionOptions& options) {
    ConvertedOutput result;
    static_cast<ConversionReport&>(result) = convert_text_to(
        text, options, [&result](std::string_view piece) { result.output.append(piece); });
    if (!result.ok) result.output.clear();
    return result;
}

ConvertedOutput convert_file(std::string_view bytes, const ConversionOptions& options) {
    return convert_text(subtitle_text(bytes, options), options);
}

}  // namespace bigsub
