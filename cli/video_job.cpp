#include "cli/video_job.h"

#include <chrono>
#include <cstdio>
#include <ostream>
#include <span>
#include <string_view>

#include "video/video_file.h"

namespace bigsub {
namespace {

// The ASS tracks of a video grow by this much when --scale does not say.
constexpr double kDefaultTrackPercent = 150;

// "45%  38.2 MB/s  0:12 left  NAME", rewritten in place.
class VideoProgress {
public:
    VideoProgress(std::ostream* live, const std::string& file) : live_(live), file_(file) {}
    ~VideoProgress() { clear(); }

    void show(std::int64_t done, std::int64_t total) {
        if (live_ == nullptr || total <= 0) return;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        if (seconds < 1) return;
        const double rate = static_cast<double>(done) / seconds;
        const double left = rate > 0 ? static_cast<double>(total - done) / rate : 0;
        const auto left_seconds = static_cast<long long>(left + 0.5);
        char text[96];
        std::snprintf(text, sizeof text, "%3d%%  %.1f MB/s  %lld:%02lld left  ",
                      static_cast<int>(100 * done / total), rate / (1 << 20), left_seconds / 60,
                      left_seconds % 60);
        std::string name = shown(file_);
        constexpr std::size_t kWidth = 40;
        if (name.size() > kWidth) name = "..." + name.substr(name.size() - kWidth);
        *live_ << '\r' << text << name << "\x1b[K";
        live_->flush();
        visible_ = true;
    }

    void clear() {
        if (!visible_) return;
        *live_ << "\r\x1b[K";
        live_->flush();
        visible_ = false;
    }

private:
    std::ostream* live_;
    const std::string& file_;
    bool visible_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

std::string tracks(int count, std::string_view what) {
    return std::to_string(count) + ' ' + std::string(what) + (count == 1 ? "" : "s");
}

}  // namespace

bool is_video_file_name(const std::string& file) {
    return is_video_name(file);
}

std::span<const std::string_view> video_extensions() {
    return kVideoExtensions;
}

Done VideoJob::convert(const std::string& file, Output output, const FoundFile* found) {
    if (const std::string missing = video_support_missing(); !missing.empty()) {
        return fail(file, missing);
    }
    if (output == Output::standard_output) {
        return fail(file, "--stdout takes a subtitle file, not a video");
    }
    VideoRequest request;
    request.settings.conversion = options_.conversion;
    request.settings.ass_percent = options_.scale.value_or(kDefaultTrackPercent);
    request.settings.signs = options_.scale_signs ? SignScaling::whole : SignScaling::kept;
    request.undo = options_.undo;
    request.dry_run = output == Output::none;
    request.found = found;
    VideoProgress progress(live_, file);
    request.progress = [&progress](std::int64_t done, std::int64_t total) {
        progress.show(done, total);
    };
    const VideoOutcome outcome = convert_video(file, request);
    progress.clear();
    for (const std::string& track : outcome.image_tracks) {
        err_ << kProgram << ": " << shown(file) << ": " << track
             << ": image subtitles cannot be enlarged as text\n";
    }
    for (const std::string& track : outcome.other_tracks) {
        err_ << kProgram << ": " << shown(file) << ": " << track
             << ": no companion this container can hold; left as it is\n";
    }
    if (outcome.result == VideoOutcome::Result::failed) return fail(file, outcome.error);
    std::string line;
    if (options_.undo) {
        line = outcome.replaced == 0 ? "nothing to undo"
               : request.dry_run     ? tracks(outcome.replaced, "BigSub track") + " to remove"
                                     : tracks(outcome.replaced, "BigSub track") + " removed";
    } else if (outcome.companions == 0) {
        line = "no text subtitle tracks, unchanged";
    } else if (outcome.result == VideoOutcome::Result::unchanged && !request.dry_run) {
        line = tracks(outcome.companions, "subtitle track") + ", unchanged";
    } else {
        line = tracks(outcome.companions, "subtitle track") +
               (request.dry_run ? " to enlarge" : " enlarged");
        if (outcome.replaced > 0 && !request.dry_run) {
            line += " (" + tracks(outcome.replaced, "earlier BigSub track") + " replaced)";
        }
    }
    err_ << line << ": " << shown(file) << '\n';
    return outcome.result == VideoOutcome::Result::changed ? Done::changed : Done::unchanged;
}

Done VideoJob::fail(const std::string& file, const std::string& why) {
    err_ << kProgram << ": " << shown(file) << ": " << why << '\n';
    return Done::failed;
}

}  // namespace bigsub
