// Cutting a text into lines together with the line end each one had.
#pragma once

#include <string_view>

#include "core/byte_text.h"

namespace bigsub {

enum class LineEnds {
    crlf,  // only CR LF ends a line; a lone CR or LF stays inside it
    any,   // CR LF, LF and a lone CR each end a line
};

class LineReader {
public:
    // `pairs`: a byte of 0x80 or above takes the next byte as its partner,
    // as in the ANSI code page; without it (UTF-8) every byte stands alone.
    LineReader(std::string_view text, LineEnds ends, bool pairs) noexcept;

    // The next line and its line end (empty for a last line that has none);
    // false when no line is left. A text ending in a line end has no empty
    // last line.
    bool next(std::string_view& line, std::string_view& end) noexcept;

private:
    std::string_view text_;
    LineEnds ends_;
    bool pairs_;
    std::size_t start_ = 0;
    LineScanner scanner_;
};

// The line end of the text's first line, or CR LF when it has none.
std::string_view first_line_end(std::string_view text, LineEnds ends, bool pairs) noexcept;

}  // namespace bigsub
