#include "ui/flow.h"

#include <utility>

#include "core/braces_pass.h"
#include "core/encoding.h"
#include "core/file_conversion.h"
#include "files/file_io.h"
#include "files/system_code_page.h"
#include "ui/messages.h"
#include "ui/open_dialog.h"

namespace bigsub {

namespace {

// Asks, and on Yes writes the output to the file that was read, and only
// while it is as it was read: the question may have stood open for a long
// time.
void confirm_and_write(Platform& platform, const FileOrigin& origin, std::int32_t count,
                       std::string_view output) {
    if (!ask_yes_no(platform, confirmation_text(count), kConfirmCaption)) return;
    const WriteResult written = platform.write_file(origin, output);
    if (written.ok) {
        show_message(platform, kWriteSucceeded);
    } else if (written.failure == WriteResult::Failure::changed_since_read) {
        show_message(platform, kChangedSinceRead);
    } else {
        show_message(platform, kWriteFailed);
    }
}

// A file in another encoding than GBK (UTF-8, UTF-16, a legacy code page):
// shown as UTF-8 and converted from the file's own bytes, in its own
// encoding (the box only shows it).
void convert_save_unicode(Window& window, const StyleTags& tags, const ReadResult& loaded,
                          Encoding encoding) {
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

    ConversionOptions options;
    options.encoding = encoding;  // as detected once, for the box
    if (!tags.size.empty()) options.size = tags.size;
    platform.begin_wait_cursor();
    const ConvertedFile conversion = convert_file(loaded.bytes, options);
    platform.end_wait_cursor();
    if (!conversion.ok) {
        show_message(platform, kWriteFailed);
        return;
    }
    confirm_and_write(platform, loaded.origin, conversion.count, conversion.output);
}

// The flow from the read on, for the file the dialog component holds.
void convert_save(Window& window, const StyleTags& tags) {
    Platform& platform = window.platform();
    const ByteText path = window.open_dialog().file_name;

    // No file chosen yet reads as empty; a file that could not be read is
    // not the same as an empty one, and nothing is converted or written.
    ReadResult loaded;
    loaded.ok = true;
    if (!path.empty()) loaded = platform.read_file(path);
    if (const Encoding encoding = detect_encoding(loaded.bytes, system_code_page());
        loaded.ok && encoding != Encoding::gbk) {
        convert_save_unicode(window, tags, loaded, encoding);
        return;
    }
    const bool refused = why_not_convertible(loaded.bytes).has_value();

    window.set_box_content(ControlId::content_box, bytes_to_text(loaded.bytes));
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
    // A file without CR LF is cut at its own line ends.
    Conversion conversion = convert_subtitles(text, tags.style, tags.promo, LineEnds::follow);
    platform.end_wait_cursor();

    confirm_and_write(platform, loaded.origin, conversion.count, conversion.output);
}

}  // namespace

void open_convert_save(Window& window, const StyleTags& tags) {
    // Cancel does not stop the flow: it goes on with the name the component
    // holds, the file chosen last (or none yet).
    run_open_dialog(window.platform(), window.open_dialog());
    convert_save(window, tags);
}

void convert_save_file(Window& window, const StyleTags& tags, ByteText path) {
    window.open_dialog().file_name = std::move(path);
    convert_save(window, tags);
}

}  // namespace bigsub
