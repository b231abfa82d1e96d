#include "files/file_io.h"

#include <cstring>
#include <istream>
#include <new>

#include "core/codecs/encoding.h"
#include "files/buffered_writer.h"
#include "files/create_steps.h"
#include "files/replace_steps.h"

namespace bigsub {

ReadResult read_stream(std::istream& in, std::size_t limit) {
    ReadResult result;
    char chunk[1 << 16];
    while (in) {
        in.read(chunk, sizeof chunk);
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got > limit - result.bytes.size()) {
            result.bytes.clear();
            result.error = "is larger than 2 GiB";
            return result;
        }
        result.bytes.append(chunk, got);
        if (std::memchr(chunk, 0, got) != nullptr && why_not_convertible(result.bytes)) break;
    }
    if (in.bad()) {
        result.bytes.clear();
        result.error = "cannot read standard input";
        return result;
    }
    result.ok = true;
    return result;
}

std::optional<std::string> why_not_convertible(std::string_view bytes) {
    // UTF-16 is converted as such, zero bytes and all; the one refusal and
    // its words are the conversion's own.
    const bool utf16 = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
    return why_not_text(bytes, utf16);
}

WriteResult replace_file(const FileOrigin& origin, const ContentSource& content,
                         ReplaceSteps& steps) {
    WriteResult result;
    if (origin.empty()) {
        result.error = "no file was read";
        return result;
    }
    // However the sequence ends, early or by an exception, nothing is left.
    struct Discard {
        ReplaceSteps& steps;
        const FileOrigin& origin;
        ~Discard() { steps.discard(origin); }
    } discard{steps, origin};

    std::string error = steps.create_temporary(origin, steps.can_name_later());
    if (error.empty()) {
        error =
            write_content([&steps](std::string_view bytes) { return steps.write(bytes); }, content);
    }
    if (error.empty()) error = steps.keep_attributes(origin);
    if (error.empty()) error = steps.flush();
    if (error.empty()) {
        bool changed = false;
        error = steps.check_unchanged(origin, changed);
        if (changed) {
            result.failure = WriteResult::Failure::changed_since_read;
            result.error = "changed since it was read";
            return result;
        }
    }
    if (error.empty()) error = steps.name_temporary(origin);
    if (error.empty()) error = steps.rename_over(origin);
    if (!error.empty()) {
        result.error = std::move(error);
        return result;
    }
    error = steps.sync_folder(origin);
    if (!error.empty()) {
        result.failure = WriteResult::Failure::not_synced;
        result.error = std::move(error);
        return result;
    }
    result.ok = true;
    return result;
}

WriteResult create_file(CreateSteps& steps, const ContentSource& content) {
    WriteResult result;
    // However the sequence ends, early or by an exception, nothing is left.
    struct Discard {
        CreateSteps& steps;
        ~Discard() { steps.discard(); }
    } discard{steps};
    const auto refused = [&result](std::string why, bool exists) {
        result.failure =
            exists ? WriteResult::Failure::exists : WriteResult::Failure::left_unchanged;
        result.error = std::move(why);
        return result;
    };
    bool regular = false;
    if (const auto why = steps.name_taken(regular)) return refused(*why, regular);
    std::string error = steps.create_temporary();
    if (error.empty()) {
        error =
            write_content([&steps](std::string_view bytes) { return steps.write(bytes); }, content);
    }
    if (error.empty()) error = steps.flush();
    if (!error.empty()) return refused(std::move(error), false);
    bool taken = false;
    error = steps.give_name(taken);
    if (taken) {
        // What came meanwhile is said as what it is.
        const auto why = steps.name_taken(regular);
        return refused(why.value_or("exists already; left alone"), regular);
    }
    if (!error.empty()) return refused(std::move(error), false);
    error = steps.sync_folder();
    if (!error.empty()) {
        result.failure = WriteResult::Failure::not_synced;
        result.error = std::move(error);
        return result;
    }
    result.ok = true;
    return result;
}

WriteResult replace_file(const FileOrigin& origin, const ContentSource& content) {
    const std::unique_ptr<ReplaceSteps> steps = system_replace_steps();
    return replace_file(origin, content, *steps);
}

// Whole content in hand is one piece of the piecewise replace, so both go
// through the same safe path on every system.
WriteResult replace_file(const FileOrigin& origin, std::string_view bytes) {
    return replace_file(origin, [bytes](const PieceSink& put) {
        put(bytes);
        return true;
    });
}

}  // namespace bigsub
