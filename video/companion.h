// The text of a companion track: what BigSub adds beside a video's own text
// subtitle track, made with the same conversion as a subtitle file. In
// Matroska it is an ASS track (the ass form's script header, one event per
// cue); in MP4 a mov_text track with the size in its sample description.
// Standard library and core only: the container library never sees it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/ass/ass_scale.h"
#include "core/forms/conversion_options.h"
#include "core/forms/inserts.h"

namespace bigsub {

// The text subtitle kinds a companion is made from.
enum class TextKind { subrip, ass, webvtt, mov_text };

struct CompanionSettings {
    ConversionOptions conversion;           // size, font, outline colour, captions, look
    double ass_percent = 150;               // how much an ASS track's own sizes grow
    SignScaling signs = SignScaling::kept;  // and what becomes of its typeset signs
};

class CompanionMaker {
public:
    explicit CompanionMaker(const CompanionSettings& settings);

    // Empty when the settings cannot make a companion; then why not.
    const std::string& error() const noexcept { return error_; }

    // The ASS header (Matroska's CodecPrivate) of a companion of a SubRip,
    // WebVTT or mov_text track: the ass form's script up to its events.
    const std::string& text_header() const noexcept { return text_header_; }
    // The header of an ASS track's companion: the track's own, scaled.
    std::optional<std::string> scaled_header(std::string_view header) const;

    // One Matroska ASS event ("ReadOrder,Layer,Style,...,Text") for a cue's
    // text; `count` cues came before it in its track.
    std::string event_for_text(std::string_view text, TextKind kind, std::size_t count,
                               std::size_t read_order) const;
    // An ASS track's event, its override sizes scaled; the original header
    // is given for the style names. Nothing when it is no event.
    std::optional<std::string> scaled_event(std::string_view header, std::string_view event) const;

    // mov_text: the sample description with the size (and the font), and a
    // sample whose own style records are given that size too.
    std::string mov_text_description(std::string_view original) const;
    std::string mov_text_sample(std::string_view sample, std::size_t count) const;

    // "中文 (BigSub 30)", or "English (BigSub 150%)" for an ASS track.
    std::string title(std::string_view language, std::string_view own_title, TextKind kind) const;

private:
    CompanionSettings settings_;
    Inserts inserts_;
    std::string error_;
    std::string text_header_;
    int mov_text_size_ = 0;
};

// Whether a track's name is one BigSub gives its companions.
bool is_companion_title(std::string_view title);

// A WebVTT cue's text as SubRip text: its tags but <b>, <i> and <u> taken
// out, its character references read.
std::string webvtt_as_subrip(std::string_view text);

}  // namespace bigsub
