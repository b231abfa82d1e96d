/*
 * Stands in for the window backend in tests, keeping every control, dialog and message box in
 * memory. The scripting calls only queue closures in script_; nothing happens until run_event_loop
 * plays them in order. Keys go through key, which applies main_window_key and the size box's
 * filter before edit stores the new bytes and raises content_changed, as a real control would.
 * Dialogs and message boxes answer from queues filled beforehand. File access reaches
 * read_whole_file or replace_file unless a one-shot failure flag is set.
 */
#include "platform/scripted/scripted_platform.h"

#include <new>
#include <utility>

namespace bigsub::scripted {

// Only the open button raises clicked; a click queued for any other control does nothing when
// played.
void ScriptedPlatform::click(ControlId control) {
    script_.push_back([this, control] {
        if (control == ControlId::open_button) events_->raise(control, Event::clicked);
    });
}

// Each character is its own step and moves the focus to the box directly, not by Tab order. A '\r'
// plays as Key::enter; any other byte plays as Key::other, carrying that byte.
void ScriptedPlatform::type(ControlId box, std::string_view characters) {
    for (const char c : characters) {
        script_.push_back([this, box, c] {
            focus_ = box;
            key(c == '\r' ? Key::enter : Key::other, false, static_cast<unsigned char>(c));
        });
    }
}

void ScriptedPlatform::paste(ControlId box, std::string_view text) {
    // Skips the key rules and the size box's filter, and appends to what the box holds when the
    // step plays, not when it was queued.
    script_.push_back([this, box, text = ByteText(text)] { edit(box, texts_[box] + text); });
}

void ScriptedPlatform::backspace(ControlId box) {
    script_.push_back([this, box] {
        focus_ = box;
        key(Key::other, false, '\b');
    });
}

void ScriptedPlatform::press(Key pressed, bool shift) {
    script_.push_back([this, pressed, shift] { key(pressed, shift, 0); });
}

void ScriptedPlatform::close() {
    script_.push_back([this] { window_exists_ = false; });
}

void ScriptedPlatform::then(std::function<void()> step) {
    script_.push_back(std::move(step));
}

void ScriptedPlatform::answer_dialog(std::optional<ByteText> chosen_path) {
    dialog_answers_.push_back(std::move(chosen_path));
}

void ScriptedPlatform::answer_message(MessageAnswer answer, std::function<void()> while_shown) {
    message_answers_.emplace_back(answer, std::move(while_shown));
}

Encoding ScriptedPlatform::encoding_of(ControlId box) const {
    const auto found = encodings_.find(box);
    return found == encodings_.end() ? Encoding::gbk : found->second;
}

ByteText ScriptedPlatform::text_of(ControlId control) const {
    const auto found = texts_.find(control);
    return found == texts_.end() ? ByteText() : found->second;
}

bool ScriptedPlatform::create_window(EventSink& events) {
    if (fail_window_creation_) return false;
    events_ = &events;
    window_exists_ = true;
    // Every entry of kControls is recorded, including those of kinds a real backend gives no face.
    for (const ControlSettings& settings : kControls) {
        created_.push_back(settings.id);
        texts_[settings.id] = ByteText(settings.text);
        // As real edit controls do, report the initial text as a change.
        if (settings.kind == ControlKind::single_line_edit ||
            settings.kind == ControlKind::multi_line_edit) {
            events_->raise(settings.id, Event::content_changed);
        }
    }
    // Runs after every initial content_changed has been raised.
    if (while_building_) while_building_();
    return true;
}

void ScriptedPlatform::show_window() {
    window_shown_ = true;
    focus_ = kFocusOrder.front();
}

void ScriptedPlatform::run_event_loop() {
    // The loop also stops when a step clears window_exists_, for example through close, Escape or
    // close_window.
    while (window_exists_ && !script_.empty()) {
        const std::function<void()> action = std::move(script_.front());
        script_.pop_front();
        action();
    }
    // An empty script counts as the user closing, so window_exists() is false after the loop
    // either way.
    window_exists_ = false;
}

ByteText ScriptedPlatform::box_text(ControlId box) {
    // operator[] inserts an empty entry for a box never set; text_of leaves texts_ unchanged.
    return texts_[box];
}

void ScriptedPlatform::set_box_text(ControlId box, std::string_view text, Encoding encoding) {
    texts_[box] = ByteText(text);
    encodings_[box] = encoding;
    // A toolkit reports its own change notice here too; the program must
    // not pass it on.
    events_->raise(box, Event::content_changed);
}

std::optional<ByteText> ScriptedPlatform::run_file_dialog(const FileDialogRequest& request) {
    dialogs_.push_back(request);
    if (dialog_answers_.empty()) return std::nullopt;
    std::optional<ByteText> answer = std::move(dialog_answers_.front());
    dialog_answers_.pop_front();
    return answer;
}

MessageAnswer ScriptedPlatform::message_box(std::string_view text, std::string_view caption,
                                            MessageButtons buttons, MessageIcon icon) {
    messages_.push_back({ByteText(text), ByteText(caption), buttons, icon});
    // The message is recorded even when no answer is queued; while_shown then does not run.
    if (message_answers_.empty()) return MessageAnswer::none;
    auto [answer, while_shown] = std::move(message_answers_.front());
    message_answers_.pop_front();
    // Runs after the box is recorded and before the caller sees the answer.
    if (while_shown) while_shown();
    return answer;
}

void ScriptedPlatform::begin_wait_cursor() {
    cursor_log_.emplace_back("wait");
    cursor_remembered_ = true;
}

void ScriptedPlatform::end_wait_cursor() {
    // A second begin logs another "wait", but the restore comes once. For example, begin, begin,
    // end, end logs wait, wait, restore, nudge, nudge.
    if (cursor_remembered_) cursor_log_.emplace_back("restore");
    cursor_remembered_ = false;
    cursor_log_.emplace_back("nudge");
}

ReadResult ScriptedPlatform::read_file(std::string_view path) {
    // Each flag is cleared as it is read, so a failure hits one read only. When both flags are
    // set, the throw comes first and the read failure stays queued for the next read.
    if (std::exchange(out_of_memory_at_next_read_, false)) throw std::bad_alloc();
    if (std::exchange(fail_next_read_, false)) {
        ReadResult failed;
        failed.error = "injected read failure";
        return failed;
    }
    return read_whole_file(path);
}

WriteResult ScriptedPlatform::write_file(const FileOrigin& origin, std::string_view bytes) {
    if (std::exchange(fail_next_write_at_open_, false)) {
        WriteResult failed;
        failed.error = "injected open failure";
        return failed;
    }
    if (std::exchange(fail_next_write_half_way_, false)) {
        // The real safe write, whose content gives out half way.
        return replace_file(origin, [bytes](const PieceSink& put) {
            put(bytes.substr(0, bytes.size() / 2));
            return false;
        });
    }
    return replace_file(origin, bytes);
}

void ScriptedPlatform::edit(ControlId box, ByteText content) {
    texts_[box] = std::move(content);
    events_->raise(box, Event::content_changed);
}

void ScriptedPlatform::key(Key pressed, bool shift, unsigned character) {
    switch (main_window_key(pressed, shift, focus_)) {
        case KeyAction::focus_next:
            focus_ = next_focus(focus_, false);
            return;
        case KeyAction::focus_previous:
            focus_ = next_focus(focus_, true);
            return;
        case KeyAction::close_window:
            window_exists_ = false;
            return;
        case KeyAction::swallow:
            return;
        case KeyAction::pass:
            break;
    }
    // With the focus anywhere else, a passed key changes nothing.
    if (focus_ != ControlId::content_box && focus_ != ControlId::size_box) return;
    if (pressed == Key::enter) {
        edit(focus_, texts_[focus_] + "\r\n");
    } else if (character == '\b') {
        // Backspace in an empty box makes no edit and raises no event.
        if (!texts_[focus_].empty())
            edit(focus_, texts_[focus_].substr(0, texts_[focus_].size() - 1));
    } else if (focus_ != ControlId::size_box || size_box_accepts(character)) {
        // Control bytes below 32 are dropped. In the size box, size_box_accepts is checked before
        // that test.
        if (character >= 32) edit(focus_, texts_[focus_] + static_cast<char>(character));
    }
}

}  // namespace bigsub::scripted
