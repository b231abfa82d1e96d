#include "core/convert.h"

#include <limits>
#include <string>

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
// with a block put in at the end of each timing line (before its CR LF), plus
// one CR LF when the last line has none. The text between blocks goes out in
// one piece, however many lines it holds.
std::int32_t stream(std::string_view text, std::string_view style, std::string_view promo,
                    const std::function<void(std::string_view)>& put) {
    const std::string timing_block = std::string(kTimingLineEnd) + std::string(style);
    std::size_t count = 0;
    std::size_t copied = 0;
    auto caption = promo_captions.begin();
    bool last_line_open = false;
    LineScanner scanner(text);
    std::string_view line;
    while (scanner.next(line)) {
        last_line_open = !scanner.ended_in_crlf();
        if (!is_timing_line(line)) continue;
        const auto end = static_cast<std::size_t>(line.data() + line.size() - text.data());
        put(text.substr(copied, end - copied));
        copied = end;
        if (caption != promo_captions.end() &&
            static_cast<std::size_t>(caption->count_before) == count) {
            put(kTimingLineEnd);
            put(promo);
            put(caption->text);
            put(kLineEnd);
            put(style);
            ++caption;
        } else {
            put(timing_block);
        }
        ++count;
    }
    if (copied < text.size()) put(text.substr(copied));
    if (last_line_open) put(kLineEnd);
    constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(count < kMax ? count : kMax);
}

}  // namespace

Conversion convert_subtitles(std::string_view text, std::string_view style_tag,
                             std::string_view promo_tag) {
    text = as_text(text);
    style_tag = as_text(style_tag);
    promo_tag = as_text(promo_tag);
    // Measured first, so that the output is allocated once at its size.
    std::size_t size = 0;
    stream(text, style_tag, promo_tag, [&size](std::string_view piece) { size += piece.size(); });
    Conversion result;
    result.output.reserve(size);
    result.count = stream(text, style_tag, promo_tag,
                          [&result](std::string_view piece) { result.output.append(piece); });
    return result;
}

std::int32_t convert_subtitles_to(std::string_view text, std::string_view style_tag,
                                  std::string_view promo_tag,
                                  const std::function<void(std::string_view)>& put) {
    return stream(as_text(text), as_text(style_tag), as_text(promo_tag), put);
}

}  // namespace bigsub
