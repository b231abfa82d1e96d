// What a preview draws, worked out without drawing: the time point to show
// (a cue of an SRT file or an event of a script), the frame size asked for,
// and an SRT cue turned into a script the way FFmpeg turns one (its default
// style and script size, its reading of the markup), so that the picture
// shows what FFmpeg, mpv and VLC's libass path draw of the file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/srt/srt_cues.h"

namespace bigsub {

// FFmpeg's script for a converted SRT file: 384x288, Arial at 16.
inline constexpr int kPlayerPlayResX = 384;
inline constexpr int kPlayerPlayResY = 288;
inline constexpr int kPlayerFontSize = 16;
inline constexpr std::string_view kPlayerFont = "Arial";

struct PreviewSize {
    int width = 1920;
    int height = 1080;
};
inline constexpr int kMinPreviewSide = 64;
inline constexpr int kMaxPreviewSide = 4096;

// "1280x720" (an x or X between), each side 64 to 4096.
std::optional<PreviewSize> preview_size_from_text(std::string_view text) noexcept;

// A time as players and subtitle files write it, in milliseconds: seconds
// ("95", "95.5"), "M:SS" or "H:MM:SS", with ".fff" or ",fff" after the
// seconds.
std::optional<std::int64_t> preview_time_from_text(std::string_view text) noexcept;

// "0:01:02.345", for messages.
std::string preview_time_text(std::int64_t ms);

// When a cue (or event) shows, and whether it shows any text.
struct ShownSpan {
    std::int64_t start_ms = 0;
    std::int64_t end_ms = 0;
    bool has_text = false;
};

// The cue to show: without a time, the first with text; with one, the cue
// shown then, or else the next that starts after it. Nothing when no cue
// with text is there (or none is left after the time).
std::optional<std::size_t> pick_shown(std::span<const ShownSpan> spans,
                                      std::optional<std::int64_t> at_ms) noexcept;

// The moment a picked cue is drawn at: its middle, clear of the rounding
// of its ends to centiseconds.
std::int64_t drawn_moment(const ShownSpan& span) noexcept;

// When a cue shows, and whether its text (in any ASCII-compatible
// encoding) shows anything once FFmpeg has read its markup.
ShownSpan srt_shown_span(const SrtCue& cue);
std::vector<ShownSpan> srt_shown_spans(std::span<const SrtCue> cues);

// The Dialogue (and Comment-free) events of a script in UTF-8, in the order
// they stand, with the times its [Events] Format line places.
std::vector<ShownSpan> script_shown_spans(std::string_view script);

// FFmpeg's reading of an SRT cue's text as ASS: <i> <b> <u> <s> and
// <font face size color> become override tags, brace tags other than
// {\anN} are dropped (so the braces form's tag draws nothing bigger), and
// the lines are joined by \N.
std::string player_dialogue_text(std::span<const std::string_view> lines);

// A whole script, as FFmpeg gives libass for an SRT file, holding one cue.
std::string player_script(const SrtCue& cue);

}  // namespace bigsub
