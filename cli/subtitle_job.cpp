#include "cli/subtitle_job.h"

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
#include "files/path_names.h"
#include "files/remove_file.h"

namespace bigsub {
namespace {

// Follows a conversion's pieces against the bytes already there, so that a
// re-run that would write the same bytes is told in the one pass that writes.
struct SameAs {
    std::string_view bytes;
    std::size_t offset = 0;
    bool same = true;

    void operator()(std::string_view piece) {
        if (!same) return;
        same = piece.size() <= bytes.size() - offset && bytes.substr(offset, piece.size()) == piece;
        offset += piece.size();
    }
    bool whole() const { return same && offset == bytes.size(); }
};

// UTF-32 and a zero byte outside UTF-16 are refused before anything is
// taken out or converted; invalid UTF-16 is the conversion's to report.
bool refused_outright(const SubtitleText& text) noexcept {
    return text.refusal == SubtitleText::Refusal::utf32 ||
           text.refusal == SubtitleText::Refusal::zero_byte;
}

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
    ReadResult read = standard ? read_stream(in_) : this->read(file);
    if (!read.ok) return fail(file, read.error);
    // The code page, the refusal and the decoding are decided here once.
    const SubtitleText text = subtitle_text(read.bytes, options_.conversion);
    if (refused_outright(text)) return fail(file, text.error + "; left unchanged");
    // What BigSub put in on an earlier run is taken out first, so that
    // converting again replaces it instead of stacking on it.
    const Unconverted earlier = unconvert_text(text, options_.conversion);
    const SubtitleText& source = earlier.found ? earlier.text : text;

    // The output goes straight to its writer, piece by piece; it is
    // never held whole next to the input. A file that cannot be
    // converted is refused before the first piece.
    ConversionReport converted;
    converted.ok = true;  // until the conversion says otherwise
    const auto convert_to = [&](const PieceSink& put) {
        converted = convert_text_to(source, options_.conversion, put);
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
        const std::string target = side_path(file, form);
        const ReadResult existing = read_beside(read.origin, last_name(target));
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
        return undo_side_file(file, output);
    }
    const bool standard = file == "-";
    ReadResult read = standard ? read_stream(in_) : this->read(file);
    if (!read.ok) return fail(file, read.error);
    const SubtitleText text = subtitle_text(read.bytes, options_.conversion);
    if (refused_outright(text)) return fail(file, text.error + "; left unchanged");
    const Unconverted back = unconvert_text(text, options_.conversion);
    const ByteBuffer original = back.found ? back.original() : ByteBuffer();
    if (standard && output == Output::replace_file) output = Output::standard_output;
    if (output == Output::standard_output) {
        const std::string_view bytes = back.found ? original : read.bytes;
        out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out_.flush();
        if (!out_) return fail(file, "cannot write standard output");
    }
    if (!back.found) return report("nothing to undo", file, Done::unchanged);
    if (output == Output::replace_file) {
        const WriteResult written = replace_file(read.origin, original);
        if (!written.ok) {
            return fail(file, written.failure == WriteResult::Failure::not_synced
                                  ? written.error
                                  : written.error + "; left unchanged");
        }
    }
    return report(output == Output::none ? "can be undone" : "undone", file, Done::changed);
}

// NAME.ass (the side file of the form) goes only when it is BigSub's (its
// marker) and still exactly what converting NAME.srt gives with the options
// its content names: a file anyone changed is left alone.
Done SubtitleJob::undo_side_file(const std::string& file, Output output) {
    const FormEntry& form = form_entry(options_.conversion.form);
    const std::string target = side_path(file, form);
    // Found by a walk, the side file is read beside its subtitle file,
    // through their folder; else by its own path.
    ReadResult srt;
    if (found != nullptr) srt = this->read(file);
    ReadResult side = srt.ok ? read_beside(srt.origin, last_name(target)) : read_whole_file(target);
    if (!side.ok) {
        if (is_missing(side.error)) return report("nothing to undo", target, Done::unchanged);
        return fail(target, side.error);
    }
    if (!form.is_ours(side.bytes)) {
        return report("nothing to undo (not written by BigSub)", target, Done::unchanged);
    }
    if (!srt.ok) srt = this->read(file);
    if (!srt.ok) return fail(target, "cannot check it against " + shown(file) + ": " + srt.error);
    // The subtitle file as a conversion with these options takes it, and
    // the side file's own look.
    const SubtitleText text = subtitle_text(srt.bytes, options_.conversion);
    const Unconverted earlier = unconvert_text(text, options_.conversion);
    const SubtitleText& source = earlier.found ? earlier.text : text;
    bool ours = false;
    if (auto options = form.written_with(side.bytes)) {
        for (const bool captions : {true, false}) {
            options->captions = captions;
            SameAs same{side.bytes};
            const ConversionReport expected =
                convert_text_to(source, *options, [&same](std::string_view piece) { same(piece); });
            ours = ours || (expected.ok && same.whole());
        }
    }
    if (!ours) {
        return fail(target,
                    "changed since BigSub wrote it (or " + shown(file) + " was); left alone");
    }
    if (output == Output::none) return report("can be removed", target, Done::changed);
    const WriteResult removed = remove_read_file(side.origin);
    if (!removed.ok) return fail(target, removed.error);
    return report("removed", target, Done::changed);
}

Done SubtitleJob::report(std::string_view what, const std::string& file, Done done) {
    progress_.clear();
    err_ << what << ": " << shown(file) << '\n';
    return done;
}

ReadResult SubtitleJob::read(const std::string& file) {
    return found != nullptr ? read_found_file(*found) : read_whole_file(file);
}

Done SubtitleJob::fail(const std::string& file, const std::string& why) {
    progress_.clear();
    err_ << kProgram << ": " << shown(file) << ": " << why << '\n';
    return Done::failed;
}

}  // namespace bigsub
