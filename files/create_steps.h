// Creating a new file beside another as one sequence over the few steps
// that touch the system, as the replace is: one implementation of the steps
// per system, and in the tests one that can make any single step fail.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_io.h"

namespace bigsub {

// The steps of creating one name in one folder, bound to both when made.
// Each gives the empty text on success, otherwise why not, in a few words.
// The sequence calls them in this order and stops at the first failure;
// `discard` always runs last.
class CreateSteps {
public:
    virtual ~CreateSteps() = default;

    // Why the name cannot be given, or nothing when no file has it;
    // `regular` tells whether a regular file has it.
    virtual std::optional<std::string> name_taken(bool& regular) = 0;
    // Removes what runs that died left in the folder, and creates the
    // temporary file there (without a name where the system allows).
    virtual std::string create_temporary() = 0;
    virtual std::string write(std::string_view bytes) = 0;
    virtual std::string flush() = 0;
    // Gives the complete temporary file the name, never over a file that
    // has it; sets `taken` when one does.
    virtual std::string give_name(bool& taken) = 0;
    // Makes the new name durable.
    virtual std::string sync_folder() = 0;
    // Removes the temporary file if it is still there, and lets go of all.
    virtual void discard() = 0;
};

// This system's steps for `name` beside the file that was read, in the
// folder write_beside writes to; for a path, in its folder.
std::unique_ptr<CreateSteps> system_create_steps(const FileOrigin& origin, std::string_view name);

WriteResult create_file(CreateSteps& steps, const ContentSource& content);

}  // namespace bigsub
