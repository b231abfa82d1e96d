#include "cli/preview_job.h"

#include <cstdio>
#include <istream>
#include <ostream>
#include <sstream>

#include "cli/cli.h"
#include "cli/messages.h"
#include "cli/script_job.h"
#include "core/codecs/encoding.h"
#include "core/forms/file_conversion.h"
#include "core/forms/unconvert.h"
#include "core/style/number_text.h"
#include "core/text/ascii.h"
#include "files/file_io.h"
#include "preview/preview.h"
#include "video/video_file.h"

namespace bigsub {
namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1A\n";
// A video's ASS track grows by this much when --scale does not say, as its
// companion does.
constexpr double kDefaultTrackPercent = 150;

struct Failed {
    std::string why;
};

// A text in UTF-8, without its byte order mark.
std::string as_utf8(Encoding encoding, std::string_view bytes) {
    const std::string_view bom = byte_order_mark(encoding);
    if (!bom.empty() && bytes.starts_with(bom)) bytes.remove_prefix(bom.size());
    return decode_to_utf8(codec_of(encoding), bytes);
}

std::string no_caption(const CommandOptions& options, std::span<const ShownSpan> spans) {
    std::int64_t last_end = -1;
    bool any_text = false;
    for (const ShownSpan& span : spans) {
        if (!span.has_text) continue;
        any_text = true;
        last_end = std::max(last_end, span.end_ms);
    }
    if (!any_text) return "no caption with text in it; no picture written";
    return "no caption at or after " + preview_time_text(*options.preview_at) +
           " (the last ends at " + preview_time_text(last_end) + "); no picture written";
}

std::string look_text(const AssLook& look) {
    std::string text;
    if (look.outline) text += " --outline " + number_to_text(*look.outline);
    if (look.shadow) text += " --shadow " + number_to_text(*look.shadow);
    if (look.box) text += look.box == AssBox::opaque ? " --box=opaque" : " --box";
    if (look.margin) text += " --margin " + std::to_string(*look.margin);
    return text;
}

// The options a converted file's picture was drawn with, for its label.
std::string conversion_text(const CommandOptions& options) {
    const ConversionOptions& c = options.conversion;
    std::string text = "--form " + std::string(form_entry(c.form).name) + " --size " +
                       std::string(c.size.begin(), c.size.end());
    if (!c.font.empty()) text += " --font " + c.font;
    if (!c.captions) text += " --no-captions";
    if (c.form == Form::ass) text += look_text(c.look);
    return text;
}

struct Panels {
    PreviewPanel before, after;
    std::size_t shown = 0;  // which cue or event, from 0
    std::int64_t at_ms = 0;
    std::string note;  // what the picture cannot show, for the report
};

Panels script_panels(const CommandOptions& options, const std::string& name,
                     std::string_view bytes) {
    if (!options.scale) {
        throw Failed{"a script is previewed with --scale PERCENT (what it would be scaled to)"};
    }
    const ScaledScript scaled =
        scale_script(bytes, *options.scale, options.look, options.conversion.encoding,
                     options.scale_signs ? SignScaling::whole : SignScaling::kept);
    if (!scaled.ok) throw Failed{scaled.error + "; no picture written"};
    Panels panels;
    panels.before.script = as_utf8(scaled.encoding, bytes);
    panels.after.script = as_utf8(scaled.encoding, scaled.output);
    const std::vector<ShownSpan> spans = script_shown_spans(panels.before.script);
    const auto picked = pick_shown(spans, options.preview_at);
    if (!picked) throw Failed{no_caption(options, spans)};
    panels.shown = *picked;
    panels.at_ms = drawn_moment(spans[*picked]);
    panels.before.label = "now: " + name;
    panels.after.label = "with --scale " + number_to_text(*options.scale) + look_text(options.look);
    return panels;
}

// The cues of an SRT file are looked at without converting or decoding the
// whole file: the picked cue (with the cues before it, while promotional
// captions may fall among them) is cut out and converted alone, so that a
// preview of a file of any size takes about the same time.
Panels subtitle_panels(const CommandOptions& options, const std::string& name,
                       std::string_view bytes) {
    if (const auto why = why_not_convertible(bytes)) throw Failed{*why + "; no picture written"};
    ConversionOptions conversion = options.conversion;
    conversion.encoding = encoding_for(bytes, conversion);
    std::string decoded;
    std::string_view text = bytes;
    if (conversion.encoding == Encoding::utf16le || conversion.encoding == Encoding::utf16be) {
        // The cue reader takes ASCII-compatible text: UTF-16 is read as UTF-8.
        std::string_view body = bytes;
        const std::string_view bom = byte_order_mark(*conversion.encoding);
        if (body.starts_with(bom)) body.remove_prefix(bom.size());
        Transcoded utf8 = utf16_to_utf8(body, conversion.encoding == Encoding::utf16be);
        if (!utf8.ok) throw Failed{utf8.error + "; no picture written"};
        decoded = "\xEF\xBB\xBF" + utf8.text;
        text = decoded;
        conversion.encoding = Encoding::utf8_bom;
    }
    // A file that holds a CR LF anywhere is cut at CR LF only, as a whole.
    if (conversion.line_ends == LineEnds::follow && text.find("\r\n") != std::string_view::npos) {
        conversion.line_ends = LineEnds::crlf;
    }

    // The picked cue: stop at the first with text, or the one shown at the
    // time; else the one starting soonest after it.
    struct Picked {
        std::size_t index = 0;
        ShownSpan span;
        std::size_t begin = 0, end = 0;  // its bytes in `text`
        bool showing = false;            // shown at the time asked
    };
    struct Stop {};
    std::optional<Picked> picked;
    std::int64_t last_end = -1;
    bool any_text = false;
    std::size_t index = 0;
    const auto at = options.preview_at;
    try {
        for_each_srt_cue(text, [&](const SrtCue& cue) {
            const std::size_t i = index++;
            if (cue.end_ms <= cue.start_ms) return;
            const bool showing = at && cue.start_ms <= *at && *at < cue.end_ms;
            const bool candidate =
                !at || showing ||
                (cue.start_ms > *at && (!picked || cue.start_ms < picked->span.start_ms));
            if (!candidate && any_text && cue.end_ms <= last_end) return;
            const ShownSpan span = srt_shown_span(cue);
            if (!span.has_text) return;
            any_text = true;
            last_end = std::max(last_end, cue.end_ms);
            if (!candidate) return;
            Picked found{i, span, static_cast<std::size_t>(cue.timing.data() - text.data()), 0,
                         showing};
            const std::string_view last = cue.lines.back();
            std::size_t end = static_cast<std::size_t>(last.data() + last.size() - text.data());
            while (end < text.size() && (text[end] == '\r' || text[end] == '\n') &&
                   end - (last.data() + last.size() - text.data()) < 3) {
                ++end;
            }
            found.end = end;
            picked = found;
            if (!at || showing) throw Stop{};
        });
    } catch (const Stop&) {
    }
    if (!picked) {
        if (!any_text) throw Failed{"no caption with text in it; no picture written"};
        throw Failed{"no caption at or after " + preview_time_text(*at) + " (the last ends at " +
                     preview_time_text(last_end) + "); no picture written"};
    }

    Panels panels;
    panels.shown = picked->index;
    panels.at_ms = drawn_moment(picked->span);
    const std::string bom(byte_order_mark(*conversion.encoding));
    const std::string excerpt =
        bom + std::string(text.substr(picked->begin, picked->end - picked->begin));
    const std::string now_text = as_utf8(*conversion.encoding, excerpt);  // the cues view it
    const std::vector<SrtCue> now = read_srt_cues(now_text);
    if (now.empty()) throw Failed{"the cue could not be read again"};
    panels.before.script = player_script(now.front());
    panels.before.label = "now: " + name;
    panels.after.label = "with " + conversion_text(options);

    // The promotional captions go to cues counted from the file's start:
    // while one may fall on the picked cue, convert everything up to it.
    constexpr std::size_t kLastCaptionCue = 1051;
    std::string part;
    if (conversion.captions && picked->index < kLastCaptionCue) {
        part = std::string(text.substr(0, picked->end));
    } else {
        part = excerpt;
        conversion.captions = false;
    }
    // A conversion starts from the file without what BigSub put in before.
    const Unconverted earlier = unconvert_file(part, conversion);
    const ByteBuffer original = earlier.found ? earlier.original() : ByteBuffer();
    const ConvertedOutput converted =
        convert_file(earlier.found ? std::string_view(original) : part, conversion);
    if (!converted.ok) throw Failed{converted.error + "; no picture written"};

    const Form form = options.conversion.form;
    const Encoding written = form_entry(form).output == FormOutput::utf8_with_bom
                                 ? Encoding::utf8_bom
                                 : converted.encoding;
    const std::string after = as_utf8(written, converted.output);
    if (form == Form::ass) {
        panels.after.script = after;  // the script itself, as players read it
        return panels;
    }
    // The picked cue is the last one converted.
    const std::vector<SrtCue> after_cues = read_srt_cues(after);
    if (after_cues.empty()) throw Failed{"the converted file lost its cue"};
    panels.after.script = player_script(after_cues.back());
    if (form == Form::braces) {
        panels.note =
            "the braces form's tags are drawn bigger only by VSFilter-family players; "
            "libass (FFmpeg, mpv, VLC) drops them, as the picture shows";
    }
    return panels;
}

// Containers the video module does not read: refused plainly, not read as
// a file without cues.
bool is_other_video_name(std::string_view file) {
    static constexpr std::string_view kVideo[] = {".avi", ".ts", ".m2ts"};
    for (const std::string_view extension : kVideo) {
        if (file.size() > extension.size() &&
            ascii::equals_ignoring_case(file.substr(file.size() - extension.size()), extension)) {
            return true;
        }
    }
    return false;
}

std::string clock_text(std::int64_t ms, char separator, int fraction_digits) {
    ms = std::max<std::int64_t>(ms, 0);
    char text[48];
    const long long h = ms / 3600000, m = ms / 60000 % 60, s = ms / 1000 % 60;
    if (fraction_digits == 3) {
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld%c%03lld", h, m, s, separator,
                      static_cast<long long>(ms % 1000));
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld%c%02lld", h, m, s, separator,
                      static_cast<long long>(ms % 1000 / 10));
    }
    return text;
}

// A video's first text track as the file its companion is made like: a
// SubRip, WebVTT or mov_text track as SRT text (its companion is the ass
// form's), an ASS track as its script (its companion is it, scaled).
struct TrackFile {
    std::string bytes;
    bool script = false;
};

TrackFile track_file(const TextTrack& track) {
    TrackFile file;
    if (track.kind == TextKind::ass) {
        file.script = true;
        file.bytes = track.header;
        if (!file.bytes.empty() && file.bytes.back() != '\n') file.bytes += "\r\n";
        for (const TrackCue& cue : track.cues) {
            // ReadOrder,Layer,Style,... : a Dialogue line is Layer,Start,End,Style,...
            std::string_view event = cue.text;
            const std::size_t order = event.find(',');
            if (order == std::string_view::npos) continue;
            event.remove_prefix(order + 1);
            const std::size_t layer = event.find(',');
            if (layer == std::string_view::npos) continue;
            file.bytes += "Dialogue: " + std::string(event.substr(0, layer)) + ',' +
                          clock_text(cue.start_ms, '.', 2) + ',' + clock_text(cue.end_ms, '.', 2) +
                          std::string(event.substr(layer)) + "\r\n";
        }
        return file;
    }
    std::size_t number = 0;
    for (const TrackCue& cue : track.cues) {
        const std::string text =
            track.kind == TextKind::webvtt ? webvtt_as_subrip(cue.text) : cue.text;
        // One cue, whatever its own line ends: a blank line inside would end it.
        std::string lines;
        std::size_t at = 0;
        while (at <= text.size()) {
            std::size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string_view line = std::string_view(text).substr(at, end - at);
            if (line.ends_with('\r')) line.remove_suffix(1);
            if (!line.empty()) lines += std::string(line) + "\r\n";
            at = end + 1;
        }
        if (lines.empty()) continue;
        file.bytes += std::to_string(++number) + "\r\n" + clock_text(cue.start_ms, ',', 3) +
                      " --> " + clock_text(cue.end_ms, ',', 3) + "\r\n" + lines + "\r\n";
    }
    return file;
}

// The video's first text track, now and as its companion is drawn; the
// video is only read.
Panels video_panels(const CommandOptions& options, const std::string& name, const std::string& file,
                    bool& script) {
    if (const std::string missing = video_support_missing(); !missing.empty()) {
        throw Failed{missing + "; no picture written"};
    }
    const TextTrack track = read_text_track(file);
    if (!track.ok) throw Failed{track.error + "; no picture written"};
    if (!track.found) throw Failed{"the video has no text subtitle track; no picture written"};
    const TrackFile text = track_file(track);
    script = text.script;
    const std::string label =
        name + ", track " + std::to_string(track.index) + " (" + track.codec + ")";
    CommandOptions as_companion = options;
    Panels panels;
    if (text.script) {
        as_companion.scale = options.scale.value_or(kDefaultTrackPercent);
        panels = script_panels(as_companion, label, text.bytes);
    } else {
        // The companion of a text track is the ass form's script.
        as_companion.conversion.form = Form::ass;
        as_companion.conversion.encoding = Encoding::utf8;
        panels = subtitle_panels(as_companion, label, text.bytes);
    }
    return panels;
}

// Writes the picture: a new file, or over an earlier picture through the
// safe replace. Anything there that is not a PNG picture is left alone.
std::string write_picture(const std::string& path, const std::string& png) {
    ReadResult existing = read_whole_file(path);
    if (existing.ok) {
        if (!std::string_view(existing.bytes).starts_with(kPngSignature)) {
            return "there is a file of that name and it is not a PNG picture; left alone";
        }
        const WriteResult written = replace_file(existing.origin, png);
        return written.ok ? std::string() : written.error;
    }
    const WriteResult created = create_new_file(path, [&](const PieceSink& put) {
        put(png);
        return true;
    });
    if (created.ok) return {};
    return created.failure == WriteResult::Failure::exists ? existing.error : created.error;
}

std::string share(int height, int of) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", 100.0 * height / of);
    return text;
}

void report_panel(std::string_view which, const DrawnPanel& panel, int frame_height,
                  std::ostream& err) {
    if (panel.height == 0) {
        err << which << ": nothing drawn\n";
        return;
    }
    err << which << ": caption " << panel.height << " px high, "
        << share(panel.height, frame_height) << " of the frame's " << frame_height << " px\n";
    // One line per family asked for: the file drawn, and a warning when it
    // is a stand-in.
    const auto file_text = [](const DrawnFont& font) {
        return font.file + " (" + (font.family.empty() ? std::string("?") : font.family) + ")";
    };
    for (const DrawnFont& font : panel.fonts) {
        if (font.for_missing_glyphs) continue;
        std::string extra;
        for (const DrawnFont& other : panel.fonts) {
            if (other.for_missing_glyphs && other.asked == font.asked) {
                extra += "; for characters it lacks: " + file_text(other);
            }
        }
        if (font.is_asked) {
            err << "  font " << font.asked << ": " << file_text(font) << extra << '\n';
        } else {
            err << "  " << kProgram << ": warning: font " << font.asked
                << " is not installed; libass drew " << file_text(font) << " in its place" << extra
                << '\n';
        }
    }
}

}  // namespace

int run_preview(const CommandOptions& options, std::istream& in, std::ostream& err) {
    const std::string& file = options.files.front();
    const std::string& picture = *options.preview;
    if (!preview_available()) {
        err << kProgram << ": --preview: " << preview_unavailable_reason() << '\n';
        return kExitFailed;
    }
    try {
        if (is_other_video_name(file)) throw Failed{"is not a video file BigSub takes"};
        // The label names the file alone, not the folders it is in.
        const std::size_t slash = file.find_last_of("/\\");
        const std::string name =
            file == "-" ? "standard input"
                        : shown(slash == std::string::npos ? file : file.substr(slash + 1));
        bool script = false;
        Panels panels;
        if (file != "-" && is_video_name(file)) {
            panels = video_panels(options, name, file, script);
        } else {
            ReadResult read = file == "-" ? read_stream(in) : read_whole_file(file);
            if (!read.ok) throw Failed{read.error};
            script = is_script_name(file) ||
                     (file == "-" &&
                      std::string_view(read.bytes).substr(0, 4096).find("[Script Info]") !=
                          std::string_view::npos);
            panels = script ? script_panels(options, name, read.bytes)
                            : subtitle_panels(options, name, read.bytes);
        }

        PreviewRequest request;
        const PreviewSize size = options.preview_size.value_or(PreviewSize{});
        request.width = size.width;
        request.height = size.height;
        panels.before.at_ms = panels.after.at_ms = panels.at_ms;
        request.panels = {panels.before, panels.after};

        const DrawnPreview drawn = draw_preview(
            request, [&](std::string_view line) { err << kProgram << ": " << line << std::endl; });
        if (!drawn.ok) throw Failed{drawn.error};
        if (const std::string why = write_picture(picture, drawn.png); !why.empty()) {
            err << kProgram << ": " << shown(picture) << ": " << why << '\n';
            return kExitFailed;
        }
        const bool stacked = request.width >= request.height;
        err << "preview: " << shown(picture) << ", " << drawn.width << 'x' << drawn.height << ", "
            << (script ? "event " : "cue ") << panels.shown + 1 << " at "
            << preview_time_text(panels.at_ms) << "; now "
            << (stacked ? "above, after below" : "left, after right") << '\n';
        report_panel("now", drawn.panels.at(0), request.height, err);
        report_panel("after", drawn.panels.at(1), request.height, err);
        if (!panels.note.empty()) err << "note: " << panels.note << '\n';
        return kExitOk;
    } catch (const Failed& failed) {
        err << kProgram << ": " << shown(file) << ": " << failed.why << '\n';
        return kExitFailed;
    }
}

}  // namespace bigsub
