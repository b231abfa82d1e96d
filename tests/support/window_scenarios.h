// The window's behaviour as one list of scenarios, played on every backend
// through a small driver in the program's own terms (controls, bytes,
// answers to dialogs and boxes). Each backend's test instantiates the list
// with its driver; what a backend cannot do, its driver says, and the
// scenario that needs it is skipped with that reason.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "core/style/style_tags.h"
#include "core/text/byte_text.h"
#include "ui/platform.h"
#include "ui/window_model.h"

namespace bigsub::test_support {

// Keys pressed on the control that has the focus.
enum class Keystroke { tab, shift_tab, escape, enter };

// What a scenario may need beyond keys, boxes and dialogs.
enum class Capability {
    shown_text,      // reading what a box shows, not only its bytes
    filling,         // a big text filling in from the event loop
    caret_at_start,  // putting the caret before a box's first character
};

// A message box as the person saw it.
struct SeenBox {
    ByteText title;
    ByteText text;  // line breaks as the program wrote them (CR LF)
    MessageButtons buttons = MessageButtons::ok;
    bool window_took_input = false;  // the main window took input while it stood
};

// What the person does with the next modal window: a file dialog gets a
// name typed and OK (or Cancel), a message box gets a button pressed.
struct ModalAnswer {
    bool dialog = false;
    std::optional<ByteText> file;  // dialog: nothing means Cancel
    MessageAnswer button = MessageAnswer::none;
};

class WindowDriver {
public:
    WindowDriver();
    virtual ~WindowDriver();
    WindowDriver(const WindowDriver&) = delete;
    WindowDriver& operator=(const WindowDriver&) = delete;

    // Why the backend cannot do it; empty when it can.
    virtual std::string cannot(Capability what) const;

    // Runs the program and plays `script` once its window is up; the
    // window is closed after it unless the script closed it. Then checks
    // what every run must end with: the normal exit code and the tags
    // released at exit.
    void run(const std::function<void()>& script);

    // The person, inside the script. A backend may play these at once or
    // queue them: what is looked at while the program runs is looked at in
    // then(), which comes after everything before it.
    virtual void press(Keystroke key) = 0;
    // Focuses the box, puts the caret at its end and types: '\b' is
    // Backspace, '\r' Enter, every other byte a character.
    virtual void type(ControlId box, std::string_view characters) = 0;
    // Pastes at the end of the box (through the clipboard where there is one).
    virtual void paste(ControlId box, std::string_view text) = 0;
    // Puts the caret at the box's start and presses Delete.
    virtual void delete_first(ControlId box) = 0;
    virtual void click(ControlId button) = 0;
    virtual void drop(const std::string& path) = 0;
    virtual void then(std::function<void()> look) = 0;

    // The program, inside then(): sets a box as the flow does.
    virtual void set_box(ControlId box, std::string_view bytes, Encoding encoding);

    // Looks, inside then().
    ByteText box_bytes(ControlId box);
    // What the box shows, in UTF-8, each line break it shows as LF.
    virtual std::string shown_text(ControlId box) = 0;
    virtual ControlId focused() = 0;
    virtual bool window_open() = 0;
    const StyleTags& tags() const;
    // The content box while a big text fills in (Capability::filling).
    virtual bool filling() { return false; }
    // Whether the last key reached the window while the box was filling;
    // where keys are delivered at once, the same as filling() after it.
    virtual bool last_key_came_while_filling() { return filling(); }
    // Lets the event loop run until the box is full (nothing to wait for
    // where a box is set at once).
    virtual void wait_until_filled() {}
    virtual bool can_undo(ControlId box) = 0;
    virtual bool scrolled_to_top(ControlId box) = 0;

    // Answers, queued before the run, taken in order.
    void answer_dialog(std::optional<ByteText> file) {
        answers_.push_back({true, std::move(file)});
    }
    void answer_box(MessageAnswer button) { answers_.push_back({false, {}, button}); }

    // What the runs so far showed: the message boxes, and for each file
    // dialog the file it started on (empty when none).
    const std::vector<SeenBox>& boxes() const { return boxes_; }
    const std::vector<ByteText>& dialogs() const { return dialogs_; }
    // Whether the window was still open when the last script ended.
    bool open_after_script() const { return open_after_script_; }

    // A file of these bytes in the run's own folder; its path.
    std::string file(const std::string& name, std::string_view bytes);
    const std::filesystem::path& folder() const { return dir_; }

protected:
    // Makes a new platform and application, runs, gives the exit code.
    virtual int play(const std::function<void()>& script) = 0;
    virtual Platform& platform() = 0;
    virtual Application& app() = 0;
    const Application& app() const { return const_cast<WindowDriver*>(this)->app(); }

    std::deque<ModalAnswer> answers_;
    std::vector<SeenBox> boxes_;
    std::vector<ByteText> dialogs_;
    bool open_after_script_ = false;

private:
    std::filesystem::path dir_;
    std::filesystem::path before_;
};

// Whether the dialog started on this file: the same path, or another
// whole spelling of it (the system's own for the folder, say).
bool same_file(const ByteText& seen, const std::string& path);

struct WindowScenario {
    std::string_view name;
    void (*play)(WindowDriver& driver);
};

// Every scenario, once.
std::span<const WindowScenario> window_scenarios();

inline std::string scenario_name(const ::testing::TestParamInfo<WindowScenario>& info) {
    return std::string(info.param.name);
}
inline void PrintTo(const WindowScenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

}  // namespace bigsub::test_support
