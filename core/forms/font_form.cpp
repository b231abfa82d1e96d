// The font form: the text lines after a timing line, up to a blank line, the
// next timing line or the index line before it, wrapped in one
// <font face size>; a caption as a wrapped line of its own before them. No
// extra CR: the lines end as the file's own do, and a last line without a
// line end stays so.
#include "core/forms/forms.h"
#include "core/layout/line_breaks.h"
#include "core/srt/srt_cues.h"
#include "core/srt/timing_line.h"
#include "core/text/ascii.h"

namespace bigsub {
namespace {

constexpr std::string_view kFontClose = "</font>";

}  // namespace

std::size_t write_font_form(const FormInput& input, const PieceSink& put) {
    const Inserts& inserts = input.inserts;
    const std::string open =
        "<font face=\"" + inserts.font + "\" size=\"" + inserts.size_number + "\">";
    const std::string promo_open =
        "<font face=\"" + inserts.promo_font + "\" size=\"" + inserts.promo_size_number + "\">";
    const LineEnds ends = resolve_line_ends(input.text, input.options.line_ends);
    const bool gbk_pairs = input.codec.stepping == Stepping::gbk_pairs;
    std::size_t count = 0;
    bool after_timing = false;
    bool in_text = false;
    std::string_view held_end;  // the last text line's end, put once it is known to be the last
    LineReader reader(input.text, ends, gbk_pairs);
    // A caption line too wide for the picture goes out with BigSub's breaks.
    const auto put_text = [&](std::string_view text) {
        if (inserts.room == 0) return put(text);
        put_with_breaks(text, line_breaks(text, input.codec, inserts.room), kSrtBreak, put);
    };
    std::string_view line, end;
    while (reader.next(line, end)) {
        const bool timing = is_cue_timing_line_in(input.codec, line);
        bool text_line = (after_timing || in_text) && !timing && !ascii::is_blank_line(line);
        if (text_line && in_text && is_index_line(line)) {
            LineReader ahead = reader;
            std::string_view next, next_end;
            if (ahead.next(next, next_end) && is_cue_timing_line_in(input.codec, next)) {
                text_line = false;
            }
        }
        if (in_text) {
            if (text_line) {
                put(held_end);
                put_text(line);
                held_end = end;
                continue;
            }
            put(kFontClose);
            put(held_end);
            in_text = false;
        } else if (text_line) {
            put(open);
            put_text(line);
            held_end = end;
            in_text = true;
            after_timing = false;
            continue;
        }
        after_timing = timing;
        put(line);
        put(end);
        // A timing line that ends the file without a line end has no line
        // after it to hold a caption: it stays as it is.
        if (timing) {
            if (end.empty()) {
                ++count;
                continue;
            }
            if (const std::string* caption = inserts.caption_for(count)) {
                put(promo_open);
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

}  // namespace bigsub
