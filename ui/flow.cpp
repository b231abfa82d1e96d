#include "ui/flow.h"

#include <new>
#include <utility>

#include "core/codecs/encoding.h"
#include "core/forms/braces_pass.h"
#include "core/forms/file_conversion.h"
#include "files/file_io.h"
#include "files/system_code_page.h"
#include "ui/messages.h"
#include "ui/open_dialog.h"

namespace bigsub {

namespace {

// NAME.srt gives NAME.ass, any other name gets ".ass" added, as bigsub-cli
// names its scripts.
ByteText script_path(std::string_view file) {
    const std::size_t dot = file.rfind('.');
    const std::size_t slash = file.find_last_of("/\\");
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        ByteText extension(file.substr(dot));
        for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (extension == ".srt") return join_bytes({file.substr(0, dot), ".ass"});
    }
    return join_bytes({file, ".ass"});
}

// The script beside the subtitle file: a new one is created only where no
// file has its name; one there is replaced, through the safe replace, only
// when BigSub wrote it. Nothing when one there is not ours.
std::optional<WriteResult> write_script(Platform& platform, std::string_view path,
                                        std::string_view output) {
    const ByteText target = script_path(path);
    ReadResult existing = platform.read_file(target);
    if (existing.ok) {
        if (!is_bigsub_script(existing.bytes)) return std::nullopt;
        ByteBuffer().swap(existing.bytes);
        return platform.write_file(existing.origin, output);
    }
    return platform.create_file(target, output);
}

// Asks, and on Yes writes the output to the file that was read, and only
// while it is as it was read: the question may have stood open for a long
// time. The ass form writes its script beside the file instead.
void confirm_and_write(Platform& platform, std::string_view path, const FileOrigin& origin,
                       Form form, std::int32_t count, std::string_view output) {
    if (!ask_yes_no(platform, confirmation_text(count), kConfirmCaption)) return;
    WriteResult written;
    if (form == Form::ass) {
        const std::optional<WriteResult> script = write_script(platform, path, output);
        if (!script) {
            show_message(platform, kScriptNotOurs);
            return;
        }
        written = *script;
    } else {
        written = platform.write_file(origin, output);
    }
    if (written.ok) {
        show_message(platform, kWriteSucceeded);
    } else if (written.failure == WriteResult::Failure::changed_since_read) {
        show_message(platform, kChangedSinceRead);
    } else {
        show_message(platform, kWriteFailed);
    }
}

// Converts the file's own bytes in `form` with the size of `tags`, and goes
// on to the question.
void convert_in_form(Window& window, const StyleTags& tags, Form form, std::string_view bytes,
                     const FileOrigin& origin) {
    Platform& platform = window.platform();
    ConversionOptions options;
    options.form = form;
    // Read in the code page the window detected, as bigsub-cli reads it.
    options.first_guess = system_code_page();
    if (!tags.size.empty()) options.size = tags.size;
    platform.begin_wait_cursor();
    ConvertedFile conversion;
    try {
        conversion = convert_file(bytes, options);
    } catch (...) {
        platform.end_wait_cursor();
        throw;
    }
    platform.end_wait_cursor();
    if (!conversion.ok) {
        show_message(platform, kWriteFailed);
        return;
    }
    confirm_and_write(platform, window.open_dialog().file_name, origin, form, conversion.count,
                      conversion.output);
}

// A file in another encoding than GBK (UTF-8, UTF-16, a legacy code page):
// shown as UTF-8 and converted from the file's own bytes, in its own
// encoding (the box only shows it).
void convert_save_unicode(Window& window, const StyleTags& tags, Form form,
                          const ReadResult& loaded, Encoding encoding) {
    Platform& platform = window.platform();
    const bool utf16 = encoding == Encoding::utf16le || encoding == Encoding::utf16be;
    const std::string_view body =
        std::string_view(loaded.bytes).substr(byte_order_mark(encoding).size());
    if (utf16) {
        const Transcoded shown = utf16_to_utf8(body, encoding == Encoding::utf16be);
        window.set_box_content(ControlId::content_box, shown.text, Encoding::utf8);
        if (!shown.ok) {
            show_message(platform, kInvalidUtf16Refused);
            return;
        }
    } else {
        const Codec& codec = codec_of(encoding);
        window.set_box_content(
            ControlId::content_box,
            codec.stepping == Stepping::utf8 ? std::string(body) : decode_to_utf8(codec, body),
            Encoding::utf8);
        if (why_not_convertible(loaded.bytes)) {
            show_message(platform, kZeroByteRefused);
            return;
        }
    }

    convert_in_form(window, tags, form, loaded.bytes, loaded.origin);
}

// The flow from the read on, for the file the dialog component holds.
void convert_save(Window& window, const StyleTags& tags, Form form) {
    Platform& platform = window.platform();
    const ByteText path = window.open_dialog().file_name;

    // No file chosen yet reads as empty; a file that could not be read is
    // not the same as an empty one, and nothing is converted or written.
    ReadResult loaded;
    loaded.ok = true;
    if (!path.empty()) loaded = platform.read_file(path);
    // UTF-32 would pass for UTF-16 with zero characters: say what it is.
    if (const auto refusal = why_not_text(loaded.bytes, true); loaded.ok && refusal) {
        window.set_box_content(ControlId::content_box, "");
        show_message(platform, kUtf32Refused);
        return;
    }
    if (const Encoding encoding = detect_encoding(loaded.bytes, system_code_page());
        loaded.ok && encoding != Encoding::gbk) {
        convert_save_unicode(window, tags, form, loaded, encoding);
        return;
    }
    const bool refused = why_not_convertible(loaded.bytes).has_value();

    window.set_box_content(ControlId::content_box, bytes_to_text(loaded.bytes));
    if (form != Form::braces && loaded.ok && !refused) {
        convert_in_form(window, tags, form, loaded.bytes, loaded.origin);
        return;
    }
    ByteBuffer().swap(loaded.bytes);
    if (!loaded.ok) {
        show_message(platform, kReadFailed);
        return;
    }
    // A Yes would write back only what stands before the zero byte.
    if (refused) {
        show_message(platform, kZeroByteRefused);
        return;
    }
    const ByteText text = window.get_box_content(ControlId::content_box);

    platform.begin_wait_cursor();
    Conversion conversion;
    try {
        // A file without CR LF is cut at its own line ends.
        conversion = convert_subtitles(text, tags.style, tags.promo, LineEnds::follow);
    } catch (...) {
        platform.end_wait_cursor();
        throw;
    }
    platform.end_wait_cursor();

    confirm_and_write(platform, path, loaded.origin, form, conversion.count, conversion.output);
}

// Running out of memory anywhere in the job (reading, showing, converting)
// fails this file only: nothing was written, and the window goes on.
void convert_save_guarded(Window& window, const StyleTags& tags, Form form) {
    try {
        convert_save(window, tags, form);
    } catch (const std::bad_alloc&) {
        show_message(window.platform(), kOutOfMemory, MessageIcon::error);
    }
}

}  // namespace

void open_convert_save(Window& window, const StyleTags& tags, Form form) {
    // Cancel does not stop the flow: it goes on with the name the component
    // holds, the file chosen last (or none yet).
    run_open_dialog(window.platform(), window.open_dialog());
    convert_save_guarded(window, tags, form);
}

void convert_save_file(Window& window, const StyleTags& tags, ByteText path, Form form) {
    window.open_dialog().file_name = std::move(path);
    convert_save_guarded(window, tags, form);
}

}  // namespace bigsub
