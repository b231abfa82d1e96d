// Cutting a text into lines together with the line end each one had.
#pragma once

#include <string_view>

#include "core/text/byte_text.h"

namespace bigsub {

enum class LineEnds {
    // As the file has them: CR LF when at least half of its line ends are CR
    // LF (or it has no line end at all), else LF and lone CR.
    follow,
    crlf,  // only CR LF ends a line; a lone CR or LF stays inside it
    any,   // CR LF, LF and a lone CR each end a line
};

// The rule `follow` comes to for this text: crlf or any.
LineEnds resolve_line_ends(std::string_view text, LineEnds ends) noexcept;

class LineReader {
public:
    // `gbk_pairs`: with crlf, a byte of 0x80 or above takes the next byte as
    // its partner, CR included, as the window's own splitting does for GBK.
    // Elsewhere CR and LF are never the second byte of a character.
    LineReader(std::string_view text, LineEnds ends, bool gbk_pairs) noexcept;

    // The next line and its line end (empty for a last line that has none);
    // false when no line is left. A text ending in a line end has no empty
    // last line.
    bool next(std::string_view& line, std::string_view& end) noexcept;

private:
    std::string_view text_;
    LineEnds ends_;
    bool gbk_pairs_;
    std::size_t start_ = 0;
    // Where the next CR and LF are (npos when none), found ahead by memchr.
    std::size_t next_cr_ = 0;
    std::size_t next_lf_ = 0;
    LineScanner scanner_;
};

// The line end of the text's first line, or CR LF when it has none.
std::string_view first_line_end(std::string_view text, LineEnds ends) noexcept;

}  // namespace bigsub
