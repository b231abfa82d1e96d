// The batch command's job on an existing .ass or .ssa script: scale it, or
// give it back as it was before BigSub scaled it, in its own encoding.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "cli/messages.h"
#include "core/ass/ass_scale.h"
#include "core/codecs/codec.h"
#include "files/folder_walk.h"

namespace bigsub {

struct ScriptStreams {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    // The file as a folder walk found it, to be read through its folder.
    const FoundFile* found = nullptr;
};

// Whether a name ends in .ass or .ssa, in any case.
bool is_script_name(const std::string& file);

// What --scale asks of every script.
struct ScriptScale {
    double percent = 100;
    AssLook look;
    SignScaling signs = SignScaling::kept;
};

// Scales a script; a script that already is as asked is left untouched
// (unchanged), and a failure is reported with why.
Done scale_script_file(const std::string& file, const ScriptScale& scale,
                       std::optional<Encoding> encoding, Output output, const ScriptStreams& io);

// --undo for a script: gives back the bytes it had before BigSub scaled it;
// a script BigSub never scaled is left alone (unchanged), which is no
// failure.
Done undo_scaled_script(const std::string& file, std::optional<Encoding> encoding, Output output,
                        const ScriptStreams& io);

}  // namespace bigsub
