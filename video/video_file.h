// Video files (Matroska, MP4): every text subtitle track gets an enlarged
// companion track, everything else is copied packet for packet; or the
// companions are taken out again. The one seam between the batch command
// and the container library, which nothing else sees.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/folder_walk.h"
#include "video/companion.h"

namespace bigsub {

// Whether a name ends in an extension of a video container we take
// (.mkv .mka .webm .mp4 .m4v .mov, any case).
bool is_video_name(std::string_view file);
inline constexpr std::string_view kVideoExtensions[] = {".mkv", ".mka", ".webm",
                                                        ".mp4", ".m4v", ".mov"};

// Empty when this build converts videos; otherwise what to say instead.
std::string video_support_missing();

struct VideoRequest {
    CompanionSettings settings;
    bool undo = false;
    bool dry_run = false;  // look only: nothing is written
    // Where -r found the video: reached again through its folder.
    const FoundFile* found = nullptr;
    // Called now and then with the bytes read so far and the file's size.
    std::function<void(std::int64_t done, std::int64_t total)> progress;
};

struct VideoOutcome {
    enum class Result { changed, unchanged, failed };
    Result result = Result::failed;
    std::string error;                      // why it failed
    int companions = 0;                     // companion tracks written
    int replaced = 0;                       // earlier companions taken out
    std::vector<std::string> image_tracks;  // "track 3 (hdmv_pgs_subtitle, chi)"
    std::vector<std::string> other_tracks;  // text tracks this container cannot pair
};

VideoOutcome convert_video(const std::string& file, const VideoRequest& request);

// The cues of a video's first text subtitle track (BigSub's own tracks
// passed over), read without changing the video: for a preview.
struct TrackCue {
    std::int64_t start_ms = 0, end_ms = 0;
    std::string text;  // SubRip, WebVTT or mov_text: the cue's text; ASS: its event
};
struct TextTrack {
    bool ok = false;
    std::string error;   // why the video could not be read
    bool found = false;  // whether it has a text subtitle track
    int index = 0;       // the track's number in the video
    TextKind kind = TextKind::subrip;
    std::string codec;   // "subrip", "ass", ...
    std::string header;  // ASS: the script up to its events
    std::vector<TrackCue> cues;
};
TextTrack read_text_track(const std::string& file);

}  // namespace bigsub
