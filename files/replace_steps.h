// The replace as one sequence over the few steps that touch the system: one
// implementation of the steps per system, and in the tests one that can make
// any single step fail.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "files/file_io.h"

namespace bigsub {

// Each step gives the empty text on success, otherwise why not, in a few
// words. The sequence calls them in this order and stops at the first
// failure; `discard` always runs last.
class ReplaceSteps {
public:
    virtual ~ReplaceSteps() = default;

    // Whether a file created without a name can be given one later (on
    // Linux through /proc); if not, the temporary file is named from the start.
    virtual bool can_name_later() = 0;
    // Checks that the file may be written, removes what runs that died left
    // in its folder, and creates the temporary file beside it.
    virtual std::string create_temporary(const FileOrigin& origin, bool unnamed) = 0;
    virtual std::string write(std::string_view bytes) = 0;
    // Gives the temporary file the owner, group, permissions and the rest of
    // the file that was read, as far as the system does not do it in the rename.
    virtual std::string keep_attributes(const FileOrigin& origin) = 0;
    virtual std::string flush() = 0;
    // Holds the file now at the origin's name (against another replace) until
    // discard, and checks that it is the file that was read; sets `changed`
    // when it is not.
    virtual std::string check_unchanged(const FileOrigin& origin, bool& changed) = 0;
    // Gives the temporary file its short hidden name beside the target, and
    // closes it. Only now, right before the rename, so that a run that dies
    // while it waits for the hold leaves no named file behind.
    virtual std::string name_temporary(const FileOrigin& origin) = 0;
    virtual std::string rename_over(const FileOrigin& origin) = 0;
    // Makes the rename durable.
    virtual std::string sync_folder(const FileOrigin& origin) = 0;
    // Removes the temporary file if it is still there, and lets go of all.
    virtual void discard(const FileOrigin& origin) = 0;
};

// How long the check waits for another replace of the same file to finish.
inline constexpr std::chrono::milliseconds kLockWait{10000};

// The steps of this system; a test may wait less.
std::unique_ptr<ReplaceSteps> system_replace_steps(std::chrono::milliseconds lock_wait = kLockWait);

WriteResult replace_file(const FileOrigin& origin, const ContentSource& content,
                         ReplaceSteps& steps);

}  // namespace bigsub
