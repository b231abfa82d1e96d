#include "ui/flow.h"

#include <new>
#include <utility>

#include "core/codecs/encoding.h"
#include "core/forms/file_conversion.h"
#include "core/forms/forms.h"
#include "files/file_io.h"
#include "files/path_names.h"
#include "files/system_code_page.h"
#include "ui/messages.h"
#include "ui/open_dialog.h"

namespace bigsub {

namespace {

// The form's file beside the subtitle file, in the folder that was opened
// when that was read: a new one is created only where no file has its
// name; one there is replaced, through the safe replace, only when BigSub
// wrote it. Nothing when one there is not ours.
std::optional<WriteResult> write_side_file(Platform& platform, const FormEntry& form,
                                           std::string_view path, const FileOrigin& origin,
                                           std::string_view output) {
    const std::string target = side_path(path, form);
    ReadResult existing = platform.read_file(target);
    if (existing.ok && !form.is_ours(existing.bytes)) return std::nullopt;
    ByteBuffer().swap(existing.bytes);
    return platform.write_beside_file(origin, last_name(target), existing.ok, output);
}

// Asks, and on Yes writes the output to the file that was read, and only
// while it is as it was read: the question may have stood open for a long
// time. A form written beside the file writes that file instead.
void confirm_and_write(Platform& platform, std::string_view path, const FileOrigin& origin,
                       Form form, std::int32_t count, std::string_view output) {
    if (!ask_yes_no(platform, confirmation_text(count), kConfirmCaption)) return;
    WriteResult written;
    const FormEntry& entry = form_entry(form);
    if (!entry.side_extension.empty()) {
        const std::optional<WriteResult> script =
            write_side_file(platform, entry, path, origin, output);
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

// Shows the file as read: GBK as it stands, any other code page as UTF-8
// (the box only shows it).
void show_text(Window& window, const ReadResult& loaded, const SubtitleText& text) {
    if (text.encoding == Encoding::gbk) {
        window.set_box_content(ControlId::content_box, bytes_to_text(loaded.bytes));
        return;
    }
    const Codec& codec = text.text_codec();
    window.set_box_content(ControlId::content_box,
                           codec.stepping == Stepping::utf8 ? std::string(text.text())
                                                            : decode_to_utf8(codec, text.text()),
                           Encoding::utf8);
}

// The flow from the read on, for the file the dialog component holds: the
// file's code page and refusal are decided once, and a Yes converts what
// was decided, as bigsub-cli converts it.
void convert_save(Window& window, const StyleTags& tags, Form form) {
    Platform& platform = window.platform();
    const ByteText path = window.open_dialog().file_name;

    // No file chosen yet reads as empty; a file that could not be read is
    // not the same as an empty one, and nothing is converted or written.
    ReadResult loaded;
    loaded.ok = true;
    if (!path.empty()) loaded = platform.read_file(path);
    if (!loaded.ok) {
        window.set_box_content(ControlId::content_box, "");
        show_message(platform, kReadFailed);
        return;
    }
    ConversionOptions options;
    options.form = form;
    // Read in the system's code page first, as bigsub-cli reads it.
    options.first_guess = system_code_page();
    if (!tags.size.empty()) options.size = tags.size;
    const SubtitleText text = subtitle_text(loaded.bytes, options);
    if (text.refusal == SubtitleText::Refusal::utf32) {
        window.set_box_content(ControlId::content_box, "");
        show_message(platform, kUtf32Refused);
        return;
    }
    show_text(window, loaded, text);
    if (text.refusal == SubtitleText::Refusal::invalid_utf16) {
        show_message(platform, kInvalidUtf16Refused);
        return;
    }
    // A Yes would write back only what stands before the zero byte.
    if (text.refusal == SubtitleText::Refusal::zero_byte) {
        show_message(platform, kZeroByteRefused);
        return;
    }

    platform.begin_wait_cursor();
    ConvertedOutput conversion;
    try {
        conversion = convert_text(text, options);
    } catch (...) {
        platform.end_wait_cursor();
        throw;
    }
    platform.end_wait_cursor();
    if (!conversion.ok) {
        show_message(platform, kWriteFailed);
        return;
    }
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
