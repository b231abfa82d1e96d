// A build without the container library: video files are named, and refused
// with what to do instead.
#include "video/video_file.h"

namespace bigsub {

bool is_video_name(std::string_view file) {
    const std::size_t dot = file.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string extension(file.substr(dot));
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const std::string_view known : kVideoExtensions) {
        if (extension == known) return true;
    }
    return false;
}

std::string video_support_missing() {
#ifdef _WIN32
    return "video files need the Linux command bigsub-cli; this program converts subtitle "
           "files only";
#else
    return "video support is not built in (build with libavformat-dev, libavcodec-dev and "
           "libavutil-dev installed)";
#endif
}

VideoOutcome convert_video(const std::string&, const VideoRequest&) {
    VideoOutcome outcome;
    outcome.error = video_support_missing();
    return outcome;
}

TextTrack read_text_track(const std::string&) {
    TextTrack track;
    track.error = video_support_missing();
    return track;
}

}  // namespace bigsub
