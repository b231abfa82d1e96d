// The keyboard rules of the main window, for the backends to call before a
// key reaches the focused control.
#pragma once

#include "ui/window_model.h"

namespace bigsub {

// The font-size box's typing filter: characters below 32 (Backspace and the
// control keys of cut, copy, paste and undo) pass, and of the rest only the
// digits and "-". Pasted text is not filtered.
bool size_box_accepts(unsigned character) noexcept;

enum class Key { tab, escape, enter, other };

enum class KeyAction {
    pass,            // the focused control handles the key as usual
    focus_next,      // Tab
    focus_previous,  // Shift+Tab
    close_window,    // Esc, from any control
    swallow,         // Enter outside the content box: the window has no default button
};

KeyAction main_window_key(Key key, bool shift, ControlId focused) noexcept;

// The control the focus goes to from `focused`, wrapping around.
ControlId next_focus(ControlId focused, bool backwards) noexcept;

}  // namespace bigsub
