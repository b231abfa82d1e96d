#include "core/forms/inserts.h"

#include "core/codecs/encoding.h"
#include "core/layout/line_breaks.h"
#include "core/style/number_text.h"

namespace bigsub {

// GBK: 批量命令 "batch command", 版 "edition".
const std::array<PromoCaption, 5> promo_captions = {{
    {0, "BigSub https://bigsub.example", "BigSub https://bigsub.example"},
    {156, "BigSub \xC5\xFA\xC1\xBF\xC3\xFC\xC1\xEE bigsub-cli", "BigSub batch command bigsub-cli"},
    {485, "BigSub Windows \xB0\xE6", "BigSub Windows edition"},
    {712, "BigSub Linux \xB0\xE6 https://bigsub.example",
     "BigSub Linux edition https://bigsub.example"},
    {1050, "bigsub.example", "bigsub.example"},
}};

namespace {

// GBK text (as the program's own texts are) in the codec, or the Latin
// stand-in when the code page cannot hold it.
std::string in_codec(const Codec& codec, std::string_view gbk, std::string_view latin) {
    if (codec.encoding == Encoding::gbk) return std::string(gbk);
    if (auto encoded = encode_from_utf8(codec, gbk_to_utf8(gbk))) return std::move(*encoded);
    return std::string(latin);
}

}  // namespace

const std::string* Inserts::caption_for(std::size_t count) const noexcept {
    if (!captions_on) return nullptr;
    for (std::size_t i = 0; i < promo_captions.size(); ++i) {
        if (static_cast<std::size_t>(promo_captions[i].count_before) == count) return &captions[i];
    }
    return nullptr;
}

InsertsResult make_inserts(const ConversionOptions& options, const Codec& codec) {
    InsertsResult result;
    Inserts& inserts = result.inserts;
    inserts.codec = &codec;
    if (options.font.empty()) {
        inserts.font = in_codec(codec, kCaptionFontGbk, kCaptionFontLatin);
    } else if (auto encoded = encode_from_utf8(codec, options.font)) {
        inserts.font = std::move(*encoded);
    } else {
        result.error = "the font name '" + options.font + "' cannot be written in " +
                       std::string(codec.name) + "; give it in ASCII (its English name)";
        return result;
    }
    inserts.promo_font = in_codec(codec, kPromoFontGbk, kPromoFontLatin);

    const std::string_view size = as_text(options.size);
    const double number = text_to_number(size);
    inserts.size_number = number_to_text(number);
    inserts.promo_size_number = number_to_text(number + 2.0);
    for (std::size_t i = 0; i < promo_captions.size(); ++i) {
        inserts.captions[i] = in_codec(codec, promo_captions[i].text, promo_captions[i].latin);
    }
    inserts.captions_on = options.captions;
    if (options.form != Form::braces || options.break_lines) inserts.room = line_room(number);
    return result;
}

}  // namespace bigsub
