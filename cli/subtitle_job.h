// The batch command's job on a subtitle file: convert it (or give it back)
// in place, to standard output or nowhere, and say in one line how it went.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "cli/messages.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "files/folder_walk.h"

namespace bigsub {

class SubtitleJob {
public:
    SubtitleJob(const CommandOptions& options, std::istream& in, std::ostream& out,
                std::ostream& err, Progress& progress)
        : options_(options), in_(in), out_(out), err_(err), progress_(progress) {}

    // Converts (or undoes) one file, reporting it. Running out of memory
    // fails this file only.
    Done convert(const std::string& file, Output output);

    // --dry-run -r names each file's encoding in its line.
    bool dry_run_shows_encoding = false;
    // The file as a folder walk found it, to be read through its folder.
    const FoundFile* found = nullptr;

private:
    Done convert_or_throw(const std::string& file, Output output);
    Done undo_or_throw(const std::string& file, Output output);
    Done undo_side_file(const std::string& file, Output output);
    Done report(std::string_view what, const std::string& file, Done done);
    Done fail(const std::string& file, const std::string& why);
    ReadResult read(const std::string& file);

    const CommandOptions& options_;
    std::istream& in_;
    std::ostream& out_;
    std::ostream& err_;
    Progress& progress_;
};

}  // namespace bigsub
