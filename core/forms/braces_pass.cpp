#include "core/forms/braces_pass.h"

#include <limits>
#include <string>

#include "core/forms/forms.h"
#include "core/layout/line_breaks.h"
#include "core/srt/timing_line.h"
#include "core/style/style_tags.h"
#include "core/text/ascii.h"

namespace bigsub {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kTimingCrLf = "\r\r\n";

}  // namespace

std::int32_t clamp_count(std::size_t count) noexcept {
    constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(count < kMax ? count : kMax);
}

namespace {

// A timing line can only begin with a digit, a separator, or (in GBK) a
// full-width form or one of the units 时 分 秒: most lines are turned away
// at their first byte, without a call.
constexpr bool may_begin_time(char c) noexcept {
    switch (static_cast<unsigned char>(c)) {
        case '/':
        case '-':
        case ':':
        case '.':
        case 0xA3:
        case 0xCA:
        case 0xB7:
        case 0xC3:
            return true;
        default:
            return c >= '0' && c <= '9';
    }
}

// The window's splitting at CR LF by the GBK pair rule, with the same
// interface as LineReader, for the pass's one hot loop.
class GbkCrLfLines {
public:
    explicit GbkCrLfLines(std::string_view text) noexcept : scanner_(text) {}
    bool next(std::string_view& line, std::string_view& end) noexcept {
        if (!scanner_.next(line)) return false;
        end = scanner_.ended_in_crlf() ? kCrLf : std::string_view();
        return true;
    }

private:
    LineScanner scanner_;
};

// `fallback` ends a last line that has none: only the window's split at CR
// LF does that; with any other split the file's last line stays open, and a
// timing line there (nothing after it to enlarge) gets no tag.
// With kBreaks false (the window's pass, and the braces form unless asked)
// the loop is the one it always was, without a test for breaking.
template <bool kBreaks, class Lines>
std::size_t braces_lines(std::string_view text, Lines& lines, std::string_view fallback,
                         const Codec& codec, const BracesTags& tags, const PieceSink& put) {
    // What follows a timing line that ends in `block_end`, caption aside;
    // rebuilt only when the line end changes, which few files do.
    std::string block;
    std::string_view block_end;
    const auto block_for = [&](std::string_view end) -> const std::string& {
        if (end != block_end || block.empty()) {
            block_end = end;
            block.assign(end == kCrLf ? kTimingCrLf : end);
            block.append(tags.style);
        }
        return block;
    };
    auto caption = promo_captions.begin();
    std::size_t count = 0;
    std::size_t copied = 0;
    bool last_line_open = false;
    bool in_cue = false;  // after a timing line, before a blank line
    // A cue's line too wide for the picture gets BigSub's breaks, when asked.
    const auto break_line = [&](std::string_view line) {
        if (ascii::is_blank_line(line)) {
            in_cue = false;
            return;
        }
        if (!in_cue) return;
        const auto start = static_cast<std::size_t>(line.data() - text.data());
        for (const std::size_t at : line_breaks(line, codec, tags.room)) {
            put(text.substr(copied, start + at - copied));
            put(kSrtBreak);
            copied = start + at;
        }
    };
    std::string_view line, end;
    while (lines.next(line, end)) {
        last_line_open = end.empty();
        if (line.size() < 9 || !may_begin_time(line[0]) || !is_timing_line_in(codec, line)) {
            if constexpr (kBreaks) break_line(line);
            continue;
        }
        if constexpr (kBreaks) in_cue = true;
        if (end.empty()) {
            if (fallback.empty()) {
                ++count;
                continue;
            }
            end = fallback;
        }
        const auto line_end = static_cast<std::size_t>(line.data() + line.size() - text.data());
        put(text.substr(copied, line_end - copied));
        copied = line_end;
        if (tags.captions != nullptr && caption != promo_captions.end() &&
            static_cast<std::size_t>(caption->count_before) == count) {
            put(end == kCrLf ? kTimingCrLf : end);
            put(tags.promo);
            put((*tags.captions)[static_cast<std::size_t>(caption - promo_captions.begin())]);
            put(end);
            put(tags.style);
            ++caption;
        } else {
            put(block_for(end));
        }
        ++count;
    }
    if (copied < text.size()) put(text.substr(copied));
    if (last_line_open && !fallback.empty()) put(fallback);
    return count;
}

}  // namespace

std::size_t braces_pass(std::string_view text, LineEnds ends, const Codec& codec,
                        const BracesTags& tags, const PieceSink& put) {
    ends = resolve_line_ends(text, ends);
    // The window's rule: cut at CR LF, a last line without one gets one.
    const std::string_view fallback = ends == LineEnds::crlf ? kCrLf : std::string_view();
    if (ends == LineEnds::crlf && codec.stepping == Stepping::gbk_pairs) {
        GbkCrLfLines lines(text);
        return tags.room != 0 ? braces_lines<true>(text, lines, fallback, codec, tags, put)
                              : braces_lines<false>(text, lines, fallback, codec, tags, put);
    }
    LineReader lines(text, ends, codec.stepping == Stepping::gbk_pairs);
    return tags.room != 0 ? braces_lines<true>(text, lines, fallback, codec, tags, put)
                          : braces_lines<false>(text, lines, fallback, codec, tags, put);
}

std::size_t write_braces_form(const FormInput& input, const PieceSink& put) {
    const Inserts& inserts = input.inserts;
    const ConversionOptions& options = input.options;
    // The size as typed, unless that holds GBK characters another code page
    // cannot take.
    const std::string_view size = as_text(options.size);
    const std::string_view size_text =
        inserts.codec->encoding == Encoding::gbk || ascii::is_ascii(size) ? size
                                                                          : inserts.size_number;
    const std::string style = style_tag(options.outline, inserts.font, size_text);
    const std::string promo = promo_tag(inserts.promo_font, inserts.promo_size_number);
    return braces_pass(
        input.text, options.line_ends, input.codec,
        {style, promo, inserts.captions_on ? &inserts.captions : nullptr, inserts.room}, put);
}

}  // namespace bigsub
