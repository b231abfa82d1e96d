#include "cli/subtitle_job.h"

#include <cstring>
#include <istream>
#include <new>
#include <optional>
#include <ostream>
#include <vector>

#include "core/forms/file_conversion.h"
#include "core/forms/forms.h"
#include "core/forms/unconvert.h"
#include "core/style/style_tags.h"
#include "files/file_io.h"
#include "files/remove_file.h"

namespace bigsub {
namespace {

// NAME.srt gives NAME.EXT; any other name gets EXT added.
std::string side_path(const std::string& file, std::string_view extension) {
    const std::size_t dot = file.rfind('.');
    const std::size_t slash = file.find_last_of("/\\");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        std::string own = file.substr(dot);
        for (char& c : own) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (own == ".srt") return file.substr(0, dot) + std::string(extension);
    }
    return file + std::string(extension);
}

// The last name of a path; a backslash is a separator on Windows only.
std::string last_name(const std::string& path) {
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.rfind('/');
#endif
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The options a script's Default style names, for telling whether the
// script is still what converting its subtitle file gives.
std::optional<ConversionOptions> options_of_script(std::string_view script) {
    constexpr std::string_view kStyle = "\r\nStyle: Default,";
    const std::size_t at = script.find(kStyle);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = script.substr(at + kStyle.size());
    rest = rest.substr(0, rest.find('\r'));
    std::vector<std::string_view> fields;
    for (std::size_t comma; (comma = rest.find(',')) != std::string_view::npos;) {
        fields.push_back(rest.substr(0, comma));
        rest.remove_prefix(comma + 1);
    }
    fields.push_back(rest);
    if (fields.size() < 5 || !fields[4].starts_with("&H00") || fields[4].size() != 10) {
        return std::nullopt;
    }
    const auto bgr = rgb_from_hex(fields[4].substr(4));
    if (!bgr || !style_tags_for(fields[1])) return std::nullopt;
    ConversionOptions options;
    options.form = Form::ass;
    options.font = std::string(fields[0]);
    options.size = std::string(fields[1]);
    options.outline = {bgr->blue, bgr->green, bgr->red};
    return options;
}

// Follows a conversion's pieces against the bytes already there, so that a
// re-run that would write the same bytes is told in the one pass that writes.
struct SameAs {
    std::string_view bytes;
    std::size_t offset = 0;
    bool same = true;

    void operator()(std::string_view piece) {
        if (!same) return;
        same = piece.size() <= bytes.size() - offset &&
               std::memcmp(bytes.data() + offset, piece.data(), piece.size()) == 0;
        offset += piece.size();
    }
    bool whole() const { return same && offset == bytes.size(); }
};

// Whether a read failed because there is no such file (the systems word it
// differently).
bool is_missing(std::string error) {
    for (char& c : error) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return error.find("no such file") != std::string::npos ||
           error.find("cannot find") != std::string::npos;
}

}  // namespace

Done SubtitleJob::convert(const std::string& file, Output output) {
    try {
        return options_.undo ? undo_or_throw(file, output) : convert_or_throw(file, output);
    } catch (const std::bad_alloc&) {
        return fail(file, "not enough memory; left unchanged");
    }
}

Done SubtitleJob::convert_or_throw(const std::string& file, Output output) {
    const bool standard = file == "-";
    ReadResult read = standard ? read_stream(in_) : read_whole_file(file);
    if (!read.ok) return fail(file, read.error);
    if (const auto why = why_not_convertible(read.bytes)) {
        return fail(file, *why + "; left unchanged");
    }
    // What BigSub put in on an earlier run is taken out first, so that
    // converting again replaces it instead of stacking on it.
    const Unconverted earlier = unconvert_file(read.bytes, options_.conversion);
    const std::string_view source = earlier.found ? earlier.original : read.bytes;

    // The output goes straight to its writer, piece by piece; it is
    // never held whole next to the input. A file that cannot be
    // converted is refused before the first piece.
    FileConversion converted;
    converted.ok = true;  // until the conversion says otherwise
    const auto convert_to = [&](const PieceSink& put) {
        converted = convert_file_to(source, options_.conversion, put);
        return converted.ok;
    };
    const FormEntry& form = form_entry(options_.conversion.form);
    const bool side_file = !form.side_extension.empty();
    bool unchanged = false;
    if (standard && output == Output::replace_file) output = Output::standard_output;
    if (output == Output::standard_output) {
        convert_to([this](std::string_view piece) {
            out_.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        });
        if (!converted.ok) return fail(file, converted.error + "; left unchanged");
        out_.flush();
        if (!out_) return fail(file, "cannot write standard output");
    } else if (output == Output::replace_file && side_file) {
        // The form goes beside the subtitle file, which stays as it is,
        // in the folder opened when that was read. A re-run whose file
        // there is already what it would write leaves it alone.
        const std::string target = side_path(file, form.side_extension);
        const ReadResult existing = read_whole_file(target);
        SameAs same{existing.ok ? std::string_view(existing.bytes) : std::string_view()};
        const auto content = [&](const PieceSink& put) {
            const bool ok = convert_to([&](std::string_view piece) {
                same(piece);
                put(piece);
            });
            unchanged = ok && existing.ok && same.whole();
            return ok && !unchanged;
        };
        WriteResult written;
        if (existing.ok && !options_.overwrite) {
            // Compared only; what differs is refused below, as an existing
            // file is without --overwrite.
            content([](std::string_view) {});
        }
        if (!unchanged && converted.ok) {
            written = write_beside(read.origin, last_name(target), options_.overwrite, content);
        }
        if (!converted.ok) return fail(file, converted.error + "; nothing written");
        if (!unchanged && !written.ok) {
            const bool hint =
                written.failure == WriteResult::Failure::exists && !options_.overwrite;
            return fail(target, written.error + (hint ? " (--overwrite replaces it)" : ""));
        }
    } else if (output == Output::replace_file) {
        // The new content is compared with the file's as it goes out: a
        // re-run that would write the same bytes gives up the replace,
        // leaving the file untouched; so does a file without a timing line
        // (nothing to enlarge), whatever line end the rule would add.
        SameAs same{read.bytes};
        const auto content = [&](const PieceSink& put) {
            const bool ok = convert_to([&](std::string_view piece) {
                same(piece);
                put(piece);
            });
            unchanged = ok && (same.whole() || (converted.count == 0 && !earlier.found));
            return ok && !unchanged;
        };
        const WriteResult written = replace_file(read.origin, content);
        if (!converted.ok) return fail(file, converted.error + "; left unchanged");
        if (!unchanged && !written.ok) {
            return fail(file, written.failure == WriteResult::Failure::not_synced
                                  ? written.error
                                  : written.error + "; left unchanged");
        }
    } else {
        convert_to([](std::string_view) {});
        if (!converted.ok) return fail(file, converted.error);
    }
    progress_.clear();
    // "1 timing line", "1 cue"
    const std::string_view counted =
        converted.count == 1 ? form.counted.substr(0, form.counted.size() - 1) : form.counted;
    err_ << converted.count << ' ' << counted;
    if (output == Output::none && dry_run_shows_encoding) {
        err_ << " (" << encoding_name(converted.encoding) << ')';
    }
    if (unchanged) err_ << ", unchanged";
    err_ << ": " << shown(file) << '\n';
    return unchanged ? Done::unchanged : Done::changed;
}

Done SubtitleJob::undo_or_throw(const std::string& file, Output output) {
    if (!form_entry(options_.conversion.form).side_extension.empty() && file != "-") {
        return undo_script(file, output);
    }
    const bool standard = file == "-";
    ReadResult read = standard ? read_stream(in_) : read_whole_file(file);
    if (!read.ok) return fail(file, read.error);
    if (const auto why = why_not_convertible(read.bytes)) {
        return fail(file, *why + "; left unchanged");
    }
    const Unconverted back = unconvert_file(read.bytes, options_.conversion);
    if (standard && output == Output::replace_file) output = Output::standard_output;
    if (output == Output::standard_output) {
        const std::string_view bytes = back.found ? back.original : read.bytes;
        out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out_.flush();
        if (!out_) return fail(file, "cannot write standard output");
    }
    if (!back.found) return report("nothing to undo", file, Done::unchanged);
    if (output == Output::replace_file) {
        const WriteResult written = replace_file(read.origin, back.original);
        if (!written.ok) {
            return fail(file, written.failure == WriteResult::Failure::not_synced
                                  ? written.error
                                  : written.error + "; left unchanged");
        }
    }
    return report(output == Output::none ? "can be undone" : "undone", file, Done::changed);
}

// NAME.ass goes only when it is BigSub's (its marker) and still exactly
// what converting NAME.srt gives with the font, size and outline colour
// its style names: a script anyone changed is left alone.
Done SubtitleJob::undo_script(const std::string& file, Output output) {
    const std::string target = side_path(file, form_entry(options_.conversion.form).side_extension);
    ReadResult script = read_whole_file(target);
    if (!script.ok) {
        if (is_missing(script.error)) return report("nothing to undo", target, Done::unchanged);
        return fail(target, script.error);
    }
    if (!is_bigsub_script(script.bytes)) {
        return report("nothing to undo (not written by BigSub)", target, Done::unchanged);
    }
    ReadResult srt = read_whole_file(file);
    if (!srt.ok) return fail(target, "cannot check it against " + shown(file) + ": " + srt.error);
    const Unconverted earlier = unconvert_file(srt.bytes, options_.conversion);
    const std::string_view source = earlier.found ? earlier.original : srt.bytes;
    bool ours = false;
    if (auto options = options_of_script(script.bytes)) {
        for (const bool captions : {true, false}) {
            options->captions = captions;
            const ConvertedFile expected = convert_file(source, *options);
            ours = ours || (expected.ok && expected.output == script.bytes);
        }
    }
    if (!ours) {
        return fail(target,
                    "changed since BigSub wrote it (or " + shown(file) + " was); left alone");
    }
    if (output == Output::none) return report("can be removed", target, Done::changed);
    const WriteResult removed = remove_read_file(script.origin);
    if (!removed.ok) return fail(target, removed.error);
    return report("removed", target, Done::changed);
}

Done SubtitleJob::report(std::string_view what, const std::string& file, Done done) {
    progress_.clear();
    err_ << what << ": " << shown(file) << '\n';
    return done;
}

Done SubtitleJob::fail(const std::string& file, const std::string& why) {
    progress_.clear();
    err_ << kProgram << ": " << shown(file) << ": " << why << '\n';
    return Done::failed;
}

}  // namespace bigsub
