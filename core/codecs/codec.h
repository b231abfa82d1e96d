// Code pages as values. A subtitle file is converted in its own code page:
// the codec says how the file's bytes step, turns its text into UTF-8 for the
// forms that write another encoding, and encodes what BigSub inserts. One
// codec is chosen per file (by detection or by name) and passed along.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace bigsub {

// The encodings a subtitle file can be in. A byte order mark is part of
// the encoding: a file keeps it, or its absence.
enum class Encoding {
    gbk,       // the Chinese ANSI code page, as every text of the window
    utf8,      // UTF-8 without a byte order mark
    utf8_bom,  // UTF-8 starting with EF BB BF
    utf16le,   // UTF-16 starting with FF FE (or named so)
    utf16be,   // UTF-16 starting with FE FF (or named so)
    gb18030,
    big5,
    shift_jis,
    euc_kr,
    windows_1250,
    windows_1251,
    windows_1252,
    windows_1253,
    windows_1254,
    windows_1255,
    windows_1256,
    windows_1257,
    windows_1258,
    iso_8859_2,
    iso_8859_5,
    iso_8859_7,
    iso_8859_8,
    iso_8859_9,
    iso_8859_15,
    koi8_r,
    koi8_u,
};

// How a codec's bytes form characters.
enum class Stepping {
    gbk_pairs,    // a byte of 0x80 or above always takes the next as its partner
    double_byte,  // lead bytes from a table take a trail byte from a table
    gb18030,      // as double_byte, plus four-byte sequences
    single_byte,  // every byte is a character
    utf8,
    utf16le,
    utf16be,
};

struct Codec {
    Encoding encoding;
    std::string_view name;  // for messages and --encoding: "GBK", "UTF-8", "Big5", ...
    std::string_view bom;   // the bytes a file in it starts with, or empty
    Stepping stepping;
    bool folds_full_width;  // the timing-line test folds its full-width forms
    // Other names --encoding takes for it, lower case: "cp936", "latin2", ...
    std::span<const std::string_view> aliases;
};

// Every codec, in the order --help lists them.
std::span<const Codec> all_codecs() noexcept;
const Codec& codec_of(Encoding encoding) noexcept;
// By name or alias, in any case, with or without "-" and "_".
const Codec* codec_named(std::string_view name) noexcept;

// The length of the character at the start of `bytes` (never 0 for a text
// that is not empty; a byte that starts no character of the code page
// counts as 1). UTF-16 steps in code units.
std::size_t character_length(const Codec& codec, std::string_view bytes) noexcept;

// The character at the start of `bytes` (not empty) as a decoder that
// skips what is no character reads it: its code point and its length, or
// U+FFFD and 1 when no character of the code page starts there.
struct CharacterRead {
    char32_t c;
    std::size_t length;
};
CharacterRead read_character(const Codec& codec, std::string_view bytes) noexcept;

// The text (without its byte order mark) in UTF-8; what the code page has
// no character for becomes U+FFFD. UTF-16 must be valid (see utf16_to_utf8).
std::string decode_to_utf8(const Codec& codec, std::string_view bytes);

// UTF-8 in the codec's bytes, or nothing when a character cannot be written
// in it. A double-byte code page writes only what its strict page holds, as
// players and converters decode it (Shift_JIS without Windows's extensions,
// Big5 without HKSCS's or Windows's, EUC-KR without the extended Hangul),
// though its files are read with the extensions.
std::optional<std::string> encode_from_utf8(const Codec& codec, std::string_view utf8);

// True when the bytes are well formed in the code page (every lead byte has
// a trail byte it takes, every pair is a character).
bool is_well_formed(const Codec& codec, std::string_view bytes) noexcept;

}  // namespace bigsub
