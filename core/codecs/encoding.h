// Which encoding a subtitle file's bytes are in, and the conversions between
// the encodings the program writes. Subtitle files come in the ANSI code
// page (GBK) and in UTF-8 or UTF-16; each is converted in its own encoding.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/codecs/codec.h"

namespace bigsub {

// A byte order mark decides. Plain ASCII is `first_guess` (GBK, the window's
// code page, unless the system's ANSI code page is another). Otherwise each
// code page the bytes may be in is scored by how plausible the characters
// they decode to are (common Chinese characters, kana, Hangul, letters that
// stand in words), and `first_guess` is kept unless another is clearly more
// plausible. A double-byte code page is read past a few stray bytes; high
// bytes that all stand alone between ASCII are never a double-byte code
// page's. Valid UTF-8 with a multi-byte character is UTF-8 unless it reads
// far better as GBK (an English file with a few GBK characters whose bytes
// happen to pair like UTF-8).
Encoding detect_encoding(std::string_view bytes, Encoding first_guess = Encoding::gbk);

// The byte order mark the encoding starts with; empty for ansi and utf8.
std::string_view byte_order_mark(Encoding encoding) noexcept;

// A short name for messages: "GBK", "UTF-8", "UTF-8 with BOM", ...
std::string_view encoding_name(Encoding encoding) noexcept;

// True when every sequence is well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF, nothing cut off at the end).
bool is_valid_utf8(std::string_view bytes) noexcept;

struct Transcoded {
    bool ok = false;
    std::string text;   // the result when ok
    std::string error;  // why not, when not ok
};

// Why the bytes cannot be converted as a text, or nothing: UTF-32 (with or
// without its byte order mark), or a zero byte in a file that is not
// `utf16` (writing it back would lose everything after it).
std::optional<std::string> why_not_text(std::string_view bytes, bool utf16);

// UTF-16 without its byte order mark to UTF-8. Refuses an odd number of
// bytes, a lone surrogate and the character U+0000 (a text ends at a zero
// byte, so it would lose everything after it).
Transcoded utf16_to_utf8(std::string_view bytes, bool big_endian);

// Valid UTF-8 to UTF-16 without a byte order mark, appended to `out`.
void append_utf16(std::string_view utf8, bool big_endian, std::string& out);

// GBK to UTF-8; a byte or pair GBK has no character for becomes U+FFFD.
std::string gbk_to_utf8(std::string_view bytes);

}  // namespace bigsub
