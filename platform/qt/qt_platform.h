// The Linux window program's backend, with Qt 6 Widgets: realizes the
// window and its controls from the window model, the file-open dialog, the
// message boxes and the wait cursor, and passes the user's events on.
// Texts stay GBK bytes in the program; they are converted only where they
// meet a widget, and the edit boxes give back exactly the bytes they were
// given until the user edits them.
#pragma once

#include <filesystem>
#include <memory>

#include "ui/platform.h"

class QWidget;

namespace bigsub::qt {

// Whether there is a display to open the window on; without one the
// toolkit would abort at start.
bool display_available();

// Loads Qt's own translations for the system's language, so that the file
// dialog and its messages speak it. Needs the application object.
void install_translations();

// The running program's file, as the file system spells it. Needs the
// application object.
std::filesystem::path program_file();

class QtPlatform final : public Platform {
public:
    QtPlatform();
    ~QtPlatform() override;

    // The widget realizing a control (the window for ControlId::window);
    // null before the window is built, and for the open dialog, which has no face.
    QWidget* widget(ControlId id) const;

    bool create_window(EventSink& events) override;
    void show_controls() override;
    void show_window() override;
    void run_event_loop() override;
    ByteText box_text(ControlId box) override;
    void set_box_text(ControlId box, std::string_view text, Encoding encoding) override;
    std::optional<ByteText> run_file_dialog(const FileDialogRequest& request) override;
    MessageAnswer message_box(std::string_view text, std::string_view caption,
                              MessageButtons buttons, MessageIcon icon) override;
    void begin_wait_cursor() override;
    void end_wait_cursor() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace bigsub::qt
