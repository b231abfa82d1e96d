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

}  // namespace bigsub
