// The batch command's job on a video file: every text subtitle track gets
// an enlarged companion track (or loses it again with --undo), and one line
// says how it went.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "cli/messages.h"
#include "cli/options.h"
#include "files/folder_walk.h"

namespace bigsub {

// Whether the batch command takes a name as a video file.
bool is_video_file_name(const std::string& file);

// The extensions --recursive looks for besides the subtitle files.
std::span<const std::string_view> video_extensions();

class VideoJob {
public:
    // `live`, when not null, is the terminal: a video that takes more than
    // a second shows a progress line there.
    VideoJob(const CommandOptions& options, std::ostream& err, std::ostream* live)
        : options_(options), err_(err), live_(live) {}

    // `found`: where -r found it.
    Done convert(const std::string& file, Output output, const FoundFile* found = nullptr);

private:
    Done fail(const std::string& file, const std::string& why);

    const CommandOptions& options_;
    std::ostream& err_;
    std::ostream* live_;
};

}  // namespace bigsub
