#include "ui/input_rules.h"

#include <algorithm>

namespace bigsub {

bool size_box_accepts(unsigned character) noexcept {
    return character < 32 || (character >= '0' && character <= '9') || character == '-';
}

KeyAction main_window_key(Key key, bool shift, ControlId focused) noexcept {
    switch (key) {
        case Key::tab:
            return shift ? KeyAction::focus_previous : KeyAction::focus_next;
        case Key::escape:
            return KeyAction::close_window;
        case Key::enter:
            return focused == ControlId::content_box ? KeyAction::pass : KeyAction::swallow;
        case Key::other:
            break;
    }
    return KeyAction::pass;
}

ControlId next_focus(ControlId focused, bool backwards) noexcept {
    const auto* at = std::find(kFocusOrder.begin(), kFocusOrder.end(), focused);
    if (at == kFocusOrder.end()) return kFocusOrder.front();
    const auto index = static_cast<std::size_t>(at - kFocusOrder.begin());
    const std::size_t size = kFocusOrder.size();
    return kFocusOrder[backwards ? (index + size - 1) % size : (index + 1) % size];
}

}  // namespace bigsub
