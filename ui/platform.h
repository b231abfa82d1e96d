// The one interface between the program and a windowing toolkit. Everything
// that can be decided without a toolkit is decided in ui/; a backend realizes
// widgets, dialogs and events, and passes the user's events back through an
// EventSink. No toolkit type appears here.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/codecs/encoding.h"
#include "core/text/byte_text.h"
#include "files/file_io.h"
#include "ui/window_model.h"

namespace bigsub {

// Where a backend delivers the events of the window and its controls.
class EventSink {
public:
    virtual void raise(ControlId source, Event event) = 0;
    // A file handed to the window by the user (dropped onto it): its path
    // as the file system spells it.
    virtual void file_dropped(std::string_view path) { static_cast<void>(path); }

protected:
    ~EventSink() = default;
};

struct FileFilter {
    ByteText description;
    ByteText pattern;
    friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

// A file dialog, ready for the system: built from the open dialog's settings.
struct FileDialogRequest {
    bool save = false;                // the save dialog rather than the open dialog
    ByteText title;                   // empty: the system's own title
    std::vector<FileFilter> filters;  // in the order offered; empty: no filter
    int start_filter = 0;             // counted from 1; 0 when there is no filter
    ByteText initial_file;            // at most 259 bytes
    ByteText initial_directory;       // empty: the system's choice
    ByteText default_extension;       // empty: none
    bool file_must_exist = false;
    bool path_must_exist = false;
    bool prompt_to_overwrite = false;
    bool prompt_to_create = false;
    bool keep_current_directory = false;
};

// What a message box offers, shows and answers.
enum class MessageButtons { ok, yes_no };
enum class MessageIcon { none, error };
// The button that closed a message box; `none` when it could not be shown.
enum class MessageAnswer { none, ok, yes, no };

class Platform {
public:
    virtual ~Platform() = default;

    // Builds the window and all controls of the window model, hidden, and
    // keeps `events` for delivering what the user does. False when the
    // window cannot be created.
    virtual bool create_window(EventSink& events) = 0;
    // Shows every visible control, without activating any.
    virtual void show_controls() = 0;
    // Shows the window centred, activates it, and gives the focus to the
    // first control of the focus order.
    virtual void show_window() = 0;
    // Delivers events until the window is gone.
    virtual void run_event_loop() = 0;

    // The content of an edit box, byte for byte as last set or as edited
    // (in the encoding it was last set in).
    virtual ByteText box_text(ControlId box) = 0;
    // Replaces an edit box's content with exactly these bytes, shown as text
    // in `encoding`: Encoding::gbk (GBK) or Encoding::utf8.
    virtual void set_box_text(ControlId box, std::string_view text, Encoding encoding) = 0;

    // Runs the file dialog; the full path of the chosen file on OK, nothing
    // on Cancel or failure.
    virtual std::optional<ByteText> run_file_dialog(const FileDialogRequest& request) = 0;
    // A message box with no owner window; the program's windows take no
    // input while it shows.
    virtual MessageAnswer message_box(std::string_view text, std::string_view caption,
                                      MessageButtons buttons, MessageIcon icon) = 0;

    // The wait cursor: begin remembers the cursor it replaces (unless one is
    // remembered already); end brings it back and nudges the pointer so that
    // the cursor under it is set anew.
    virtual void begin_wait_cursor() = 0;
    virtual void end_wait_cursor() = 0;

    // Whole-file access: the write replaces the file that was read, only if
    // it is still that file. Backends keep these; the test platform injects
    // failures here.
    virtual ReadResult read_file(std::string_view path) { return read_whole_file(path); }
    virtual WriteResult write_file(const FileOrigin& origin, std::string_view bytes) {
        return replace_file(origin, bytes);
    }
    // Writes `name` beside the file that was read, in the folder opened for
    // the read (a form written beside the file): created complete where no
    // file has the name, or with `replace` a regular file there replaced
    // through the safe replace; anything else there is refused.
    virtual WriteResult write_beside_file(const FileOrigin& origin, std::string_view name,
                                          bool replace, std::string_view bytes) {
        return write_beside(origin, name, replace, [bytes](const PieceSink& put) {
            put(bytes);
            return true;
        });
    }
};

}  // namespace bigsub
