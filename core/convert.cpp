#include "core/convert.h"

#include <cstring>
#include <limits>
#include <vector>

#include "core/date_time.h"

namespace bigsub {

// GBK: 批量命令 "batch command", 版 "edition".
const std::array<PromoCaption, 5> promo_captions = {{
    {0, "BigSub https://bigsub.example"},
    {156, "BigSub \xC5\xFA\xC1\xBF\xC3\xFC\xC1\xEE bigsub-cli"},
    {485, "BigSub Windows \xB0\xE6"},
    {712, "BigSub Linux \xB0\xE6 https://bigsub.example"},
    {1050, "bigsub.example"},
}};

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kTimingLineEnd = "\r\r\n";

// Every line's own CR LF is already in the text, so the output is the text
// with a block inserted at the end of each timing line (before its CR LF),
// plus one CR LF when the last line has none. The first pass finds where
// the blocks go; the second writes the output once, into its exact size.
template <typename Offset>
Conversion convert(std::string_view text, std::string_view style, std::string_view promo) {
    std::vector<Offset> timing_line_ends;
    bool last_line_open = false;
    LineScanner scanner(text);
    std::string_view line;
    while (scanner.next(line)) {
        if (is_timing_line(line)) {
            timing_line_ends.push_back(static_cast<Offset>(line.data() + line.size() - text.data()));
        }
        last_line_open = !scanner.ended_in_crlf();
    }

    const std::size_t count = timing_line_ends.size();
    std::size_t size = text.size() + (last_line_open ? kLineEnd.size() : 0) +
                       count * (kTimingLineEnd.size() + style.size());
    for (const PromoCaption& caption : promo_captions) {
        if (static_cast<std::size_t>(caption.count_before) < count) {
            size += promo.size() + caption.text.size() + kLineEnd.size();
        }
    }

    Conversion result;
    result.count = count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())
                       ? std::numeric_limits<std::int32_t>::max()
                       : static_cast<std::int32_t>(count);
    result.output.resize(size);
    char* out = result.output.data();
    const auto put = [&out](std::string_view bytes) {
        if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
        out += bytes.size();
    };

    std::size_t copied = 0;
    auto caption = promo_captions.begin();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t end = timing_line_ends[i];
        put(text.substr(copied, end - copied));
        copied = end;
        put(kTimingLineEnd);
        if (caption != promo_captions.end() && static_cast<std::size_t>(caption->count_before) == i) {
            put(promo);
            put(caption->text);
            put(kLineEnd);
            ++caption;
        }
        put(style);
    }
    put(text.substr(copied));
    if (last_line_open) put(kLineEnd);
    return result;
}

}  // namespace

Conversion convert_subtitles(std::string_view text, std::string_view style_tag,
                             std::string_view promo_tag) {
    text = as_text(text);
    style_tag = as_text(style_tag);
    promo_tag = as_text(promo_tag);
    // Offsets of 32 bits halve the bookkeeping for every text that fits them.
    if (text.size() <= std::numeric_limits<std::uint32_t>::max()) {
        return convert<std::uint32_t>(text, style_tag, promo_tag);
    }
    return convert<std::size_t>(text, style_tag, promo_tag);
}

}  // namespace bigsub
