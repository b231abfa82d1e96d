#include "ui/flow.h"

#include <utility>

#include "core/convert.h"
#include "files/file_io.h"
#include "ui/messages.h"
#include "ui/open_dialog.h"

namespace bigsub {

namespace {

// The flow from the read on, for the file the dialog component holds.
void convert_save(Window& window, const StyleTags& tags) {
    Platform& platform = window.platform();
    const ByteText path = window.open_dialog().file_name;

    // No file chosen yet reads as empty; a file that could not be read is
    // not the same as an empty one, and nothing is converted or written.
    ReadResult loaded;
    loaded.ok = true;
    if (!path.empty()) loaded = platform.read_file(path);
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
    Conversion conversion = convert_subtitles(text, tags.style, tags.promo);
    platform.end_wait_cursor();

    if (!ask_yes_no(platform, confirmation_text(conversion.count), kConfirmCaption)) return;
    // What is written goes to the file that was read, and only while it is
    // as it was read: the question may have stood open for a long time.
    const WriteResult written = platform.write_file(loaded.origin, conversion.output);
    if (written.ok) {
        show_message(platform, kWriteSucceeded);
    } else if (written.failure == WriteResult::Failure::changed_since_read) {
        show_message(platform, kChangedSinceRead);
    } else {
        show_message(platform, kWriteFailed);
    }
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
