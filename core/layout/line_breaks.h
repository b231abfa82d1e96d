// Breaking caption lines that would run past the picture's edge. Players
// built on libass break a line only at spaces, so a long line of Chinese
// or Japanese runs off both edges; BigSub breaks it itself, where the
// language allows, into lines of near-equal width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/codecs/codec.h"

namespace bigsub {

// The advance of a character as libass draws it in the fonts a Linux
// desktop falls back on for 黑体 (DejaVu Sans for Latin, WenQuanYi Micro Hei
// for Chinese, kana and Hangul), in thousandths of the font size (libass's
// size: ascender plus descender).
int character_width(char32_t c) noexcept;

// How wide a caption line may be, in thousandths of the font size, for a
// script 288 high drawn on a 16:9 picture with margins of 10 (of 384) on
// either side and an outline of 2, less a few percent for the rule's error.
std::int64_t line_room(double font_size) noexcept;

// The width of a line in thousandths of the font size: markup ({...},
// <...>) is not drawn; a \N starts a new line, and the widest one counts.
std::int64_t line_width(std::string_view line, const Codec& codec);

// Where BigSub breaks a line of text in `codec` so that no part is wider
// than `room`: the offsets of the bytes that start a new line, ascending;
// none when the line fits. Breaks fall between CJK characters (never before
// closing punctuation such as ，。」 nor after opening punctuation such as
// 「（), after the spaces between words in other scripts (the spaces stay at
// the end of the line, where renderers drop them), and only inside a word
// too wide for a line of its own. The fewest lines, then the most even.
// A \N the text holds already is kept and the parts between are broken on
// their own.
std::vector<std::size_t> line_breaks(std::string_view line, const Codec& codec, std::int64_t room);

// The break BigSub writes into an SRT file: an ASS line break, which
// FFmpeg, mpv, VLC and the VSFilter family all draw, after a tag that none
// of them draws or knows, so that a break the user wrote (a bare \N) is
// never taken for BigSub's.
inline constexpr std::string_view kSrtBreak = "{\\wrap}\\N";

// Hands on the line in pieces with `mark` at each of `breaks`.
template <class Put>
void put_with_breaks(std::string_view line, const std::vector<std::size_t>& breaks,
                     std::string_view mark, Put&& put) {
    std::size_t from = 0;
    for (const std::size_t at : breaks) {
        put(line.substr(from, at - from));
        put(mark);
        from = at;
    }
    put(line.substr(from));
}

}  // namespace bigsub
