// The Windows backend: the window and its controls made with the ANSI calls
// of user32, the system's file dialog and message box, and the wait cursor.
// No Windows type appears here, so that tests and the program entry can use
// it without <windows.h>; handles are passed as void*.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/platform.h"

namespace bigsub::win32 {

// The running program's file. Read in the ANSI code page and made wide
// exactly as the system reads it, so that a folder with Chinese characters
// stays itself.
std::filesystem::path program_file();

// The system's filter list: each description and pattern ending in a zero
// byte, closed by one more; empty when there is no filter.
ByteBuffer filter_list(const std::vector<FileFilter>& filters);

class Win32Platform final : public Platform {
public:
    Win32Platform();
    ~Win32Platform() override;
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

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

    // For tests: the window (HWND) and a control's handle, null when it has
    // none (the open dialog) or the window is gone; the control that has the focus.
    void* window_handle() const noexcept;
    void* control_handle(ControlId control) const noexcept;
    ControlId focused_control() const noexcept;
    // Handles every message waiting now, keys through the window's rules as
    // the event loop does, and returns without waiting for more.
    void handle_pending_messages();

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace bigsub::win32
