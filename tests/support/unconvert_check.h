// What undoing a conversion must give back, for the unit tests and the fuzz
// target alike.
#pragma once

#include <string>
#include <string_view>

#include "core/forms/file_conversion.h"
#include "core/layout/line_breaks.h"
#include "core/srt/srt_cues.h"
#include "core/srt/timing_line.h"
#include "core/text/line_reader.h"

namespace bigsub::test_support {

// The original as a conversion with these options leaves it once its
// inserts are taken out: the braces form's split at CR LF (the window's
// rule) ends a last line that had no line end; everything else stays.
inline std::string closed(const std::string& original, const ConversionOptions& options) {
    const Encoding encoding = encoding_for(original, options);
    const bool utf16 = encoding == Encoding::utf16le || encoding == Encoding::utf16be;
    // A named UTF-16 may have no byte order mark.
    const std::string_view bom = original.starts_with(byte_order_mark(encoding))
                                     ? byte_order_mark(encoding)
                                     : std::string_view();
    std::string text = original.substr(bom.size());
    if (utf16) text = utf16_to_utf8(text, encoding == Encoding::utf16be).text;
    const bool pairs = encoding == Encoding::gbk;
    const LineEnds ends = resolve_line_ends(text, options.line_ends);
    if (options.form != Form::braces || ends != LineEnds::crlf) return original;
    LineReader reader(text, ends, pairs);
    std::string_view line, end;
    while (reader.next(line, end)) {
    }
    if (text.empty() || !end.empty()) return original;
    text += "\r\n";
    if (!utf16) return std::string(bom) + text;
    std::string out(bom);
    append_utf16(text, encoding == Encoding::utf16be, out);
    return out;
}

// The known limits of undoing (where two originals give the same bytes, or
// may): a file that mixes CR LF with lone CRs or LFs
// may be read back with the other split, and so may a GBK file with a line
// end right after the first byte of a pair (which takes a CR or LF into the
// pair, or the line end the conversion puts after its last line).
inline bool outside_undo_limits(const std::string& original,
                                const ConversionOptions& options = {}) {
    const Encoding encoding = encoding_for(original, options);
    std::string text = original;
    if (encoding == Encoding::utf16le || encoding == Encoding::utf16be) {
        const std::string_view bom = byte_order_mark(encoding);
        text = utf16_to_utf8(text.substr(original.starts_with(bom) ? bom.size() : 0),
                             encoding == Encoding::utf16be)
                   .text;
    }
    bool crlf = false, lone = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            crlf = true;
            ++i;
        } else if (text[i] == '\r' || text[i] == '\n') {
            lone = true;
        }
    }
    if (crlf && lone) return false;
    // BigSub's own break, written by hand into a cue, is taken for one
    // BigSub wrote.
    if (original.find(kSrtBreak) != std::string::npos) return false;
    // A short line that reads as a time once </font> follows it: the font
    // form gives the same bytes for a cue ending in "x" before the timing
    // line "00:00:01</font>" as for one ending in "x</font>", "00:00:01".
    LineReader reader(text, LineEnds::any, encoding == Encoding::gbk);
    std::string_view line, end;
    while (reader.next(line, end)) {
        const std::string closed_line = std::string(line) + "</font>";
        if (!is_timing_line(line) && is_timing_line(closed_line)) return false;
        std::int64_t start_ms = 0, end_ms = 0;
        if (!read_srt_timing(line, start_ms, end_ms) &&
            read_srt_timing(closed_line, start_ms, end_ms)) {
            return false;
        }
    }
    if (encoding != Encoding::gbk) return true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80 &&
            (i + 1 == text.size() || text[i + 1] == '\r' || text[i + 1] == '\n')) {
            return false;
        }
    }
    return true;
}

}  // namespace bigsub::test_support
