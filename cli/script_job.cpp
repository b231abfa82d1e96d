#include "cli/script_job.h"

#include <istream>
#include <new>
#include <ostream>

#include "core/style/number_text.h"
#include "core/text/ascii.h"
#include "files/file_io.h"

namespace bigsub {
namespace {

bool script_failed(const std::string& file, const std::string& why, std::ostream& err) {
    err << kProgram << ": " << shown(file) << ": " << why << '\n';
    return false;
}

// Reads a script (standard input for "-"); false after reporting why not.
bool read_script(const std::string& file, const ScriptStreams& io, ReadResult& read) {
    std::ostream& err = io.err;
    if (file != "-" && !is_script_name(file)) {
        return script_failed(file, "not an .ass or .ssa script; left unchanged", err);
    }
    read = file == "-"           ? read_stream(io.in)
           : io.found != nullptr ? read_found_file(*io.found)
                                 : read_whole_file(file);
    return read.ok || script_failed(file, read.error, err);
}

// Puts new script bytes where they go: over the file through the safe
// replace, to standard output, or nowhere.
bool write_script(const std::string& file, const ReadResult& read, std::string_view bytes,
                  Output output, const ScriptStreams& io) {
    if (file == "-" && output == Output::replace_file) output = Output::standard_output;
    if (output == Output::standard_output) {
        io.out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        io.out.flush();
        if (!io.out) return script_failed(file, "cannot write standard output", io.err);
    } else if (output == Output::replace_file) {
        const WriteResult written = replace_file(read.origin, bytes);
        if (!written.ok) {
            return script_failed(file,
                                 written.failure == WriteResult::Failure::not_synced
                                     ? written.error
                                     : written.error + "; left unchanged",
                                 io.err);
        }
    }
    return true;
}

}  // namespace

bool is_script_name(const std::string& file) {
    if (file.size() < 4) return false;
    const std::string_view extension = std::string_view(file).substr(file.size() - 4);
    return ascii::equals_ignoring_case(extension, ".ass") ||
           ascii::equals_ignoring_case(extension, ".ssa");
}

Done scale_script_file(const std::string& file, const ScriptScale& scale,
                       std::optional<Encoding> encoding, Output output,
                       const ScriptStreams& io) try {
    ReadResult read;
    if (!read_script(file, io, read)) return Done::failed;
    const ScaledScript scaled =
        scale_script(read.bytes, scale.percent, scale.look, encoding, scale.signs);
    if (!scaled.ok) {
        script_failed(file, scaled.error + "; left unchanged", io.err);
        return Done::failed;
    }
    // A script already as asked is not written again, as a subtitle file
    // with nothing to change is not (standard output still gets it).
    const bool rewrite = !scaled.unchanged || file == "-" || output == Output::standard_output;
    if (rewrite && !write_script(file, read, scaled.output, output, io)) return Done::failed;
    io.err << scaled.styles << (scaled.styles == 1 ? " style, " : " styles, ") << scaled.overrides
           << (scaled.overrides == 1 ? " override" : " overrides") << " scaled to "
           << number_to_text(scale.percent) << '%';
    if (scaled.signs_kept > 0) {
        io.err << ", " << scaled.signs_kept << (scaled.signs_kept == 1 ? " sign" : " signs")
               << " kept as they were";
    }
    if (scaled.unchanged) {
        io.err << ", unchanged";
    } else if (scaled.was_scaled) {
        io.err << " (the earlier scale replaced)";
    }
    io.err << ": " << shown(file) << '\n';
    return scaled.unchanged ? Done::unchanged : Done::changed;
} catch (const std::bad_alloc&) {
    script_failed(file, "not enough memory; left unchanged", io.err);
    return Done::failed;
}

Done undo_scaled_script(const std::string& file, std::optional<Encoding> encoding, Output output,
                        const ScriptStreams& io) try {
    ReadResult read;
    if (!read_script(file, io, read)) return Done::failed;
    const UndoneScript undone = undo_script_scale(read.bytes, encoding);
    if (undone.outcome == UndoneScript::Outcome::failed) {
        script_failed(file, undone.error + "; left unchanged", io.err);
        return Done::failed;
    }
    if (undone.outcome == UndoneScript::Outcome::nothing) {
        // Standard input still goes through to standard output unchanged.
        if (file == "-" && output != Output::none &&
            !write_script(file, read, read.bytes, output, io)) {
            return Done::failed;
        }
        io.err << "nothing to undo: " << shown(file) << '\n';
        return Done::unchanged;
    }
    if (!write_script(file, read, undone.output, output, io)) return Done::failed;
    io.err << "undone: " << shown(file) << '\n';
    return Done::changed;
} catch (const std::bad_alloc&) {
    script_failed(file, "not enough memory; left unchanged", io.err);
    return Done::failed;
}

}  // namespace bigsub
