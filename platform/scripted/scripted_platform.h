// A complete backend held in memory, for tests: the window and its controls
// are plain records, the user is a script of actions played by the event
// loop, the dialogs and message boxes answer from queues, and file access
// goes to the real file system unless a failure has been queued for it.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/input_rules.h"
#include "ui/platform.h"

namespace bigsub::scripted {

class ScriptedPlatform final : public Platform {
public:
    struct Message {
        ByteText text;
        ByteText caption;
        MessageButtons buttons;
        MessageIcon icon;
    };

    // What the user does once the window is shown, played in this order by
    // the event loop. When the script runs out the user closes the window.
    void click(ControlId control);
    void type(ControlId box, std::string_view characters);  // each through the keyboard rules
    void paste(ControlId box, std::string_view text);
    void backspace(ControlId box);
    void press(Key key, bool shift = false);
    void close();
    void then(std::function<void()> step);  // a look at the state between actions
    // A step played inside create_window, once every control exists.
    void while_building(std::function<void()> step) { while_building_ = std::move(step); }

    // Answers for what the program asks next; a dialog with no answer queued
    // is cancelled, a message box with none fails to show.
    void answer_dialog(std::optional<ByteText> chosen_path);
    // `while_shown` runs while that box stands open, as another program
    // might act meanwhile.
    void answer_message(MessageAnswer answer, std::function<void()> while_shown = {});

    // Failures to inject.
    void fail_window_creation() { fail_window_creation_ = true; }
    void fail_next_read() { fail_next_read_ = true; }
    // The next read runs out of memory (throws std::bad_alloc).
    void run_out_of_memory_at_next_read() { out_of_memory_at_next_read_ = true; }
    void fail_next_write_at_open() { fail_next_write_at_open_ = true; }
    void fail_next_write_half_way() { fail_next_write_half_way_ = true; }

    // What the program did.
    const std::vector<Message>& messages() const noexcept { return messages_; }
    const std::vector<FileDialogRequest>& dialogs() const noexcept { return dialogs_; }
    const std::vector<std::string>& cursor_log() const noexcept { return cursor_log_; }
    const std::vector<ControlId>& created() const noexcept { return created_; }
    ControlId focus() const noexcept { return focus_; }
    bool window_exists() const noexcept { return window_exists_; }
    bool window_shown() const noexcept { return window_shown_; }
    bool controls_shown() const noexcept { return controls_shown_; }
    EventSink* events() const noexcept { return events_; }
    // The text a control shows (edit boxes: their content).
    ByteText text_of(ControlId control) const;
    // The encoding an edit box's content was last set in.
    Encoding encoding_of(ControlId box) const;

    // Platform.
    bool create_window(EventSink& events) override;
    void show_controls() override { controls_shown_ = true; }
    void show_window() override;
    void run_event_loop() override;
    ByteText box_text(ControlId box) override;
    void set_box_text(ControlId box, std::string_view text, Encoding encoding) override;
    std::optional<ByteText> run_file_dialog(const FileDialogRequest& request) override;
    MessageAnswer message_box(std::string_view text, std::string_view caption,
                              MessageButtons buttons, MessageIcon icon) override;
    void begin_wait_cursor() override;
    void end_wait_cursor() override;
    ReadResult read_file(std::string_view path) override;
    WriteResult write_file(const FileOrigin& origin, std::string_view bytes) override;

private:
    void edit(ControlId box, ByteText content);
    void key(Key key, bool shift, unsigned character);

    EventSink* events_ = nullptr;
    std::deque<std::function<void()>> script_;
    std::function<void()> while_building_;
    std::deque<std::optional<ByteText>> dialog_answers_;
    std::deque<std::pair<MessageAnswer, std::function<void()>>> message_answers_;
    std::map<ControlId, ByteText> texts_;
    std::map<ControlId, Encoding> encodings_;
    std::vector<ControlId> created_;
    std::vector<Message> messages_;
    std::vector<FileDialogRequest> dialogs_;
    std::vector<std::string> cursor_log_;
    ControlId focus_ = ControlId::window;
    bool window_exists_ = false;
    bool window_shown_ = false;
    bool controls_shown_ = false;
    bool cursor_remembered_ = false;
    bool fail_window_creation_ = false;
    bool fail_next_read_ = false;
    bool out_of_memory_at_next_read_ = false;
    bool fail_next_write_at_open_ = false;
    bool fail_next_write_half_way_ = false;
};

}  // namespace bigsub::scripted
