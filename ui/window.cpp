#include "ui/window.h"

#include <cassert>

namespace bigsub {
namespace {

[[maybe_unused]] bool is_edit_box(ControlId id) {
    return id == ControlId::content_box || id == ControlId::size_box;
}

}  // namespace

ByteText Window::get_box_content(ControlId box) {
    assert(is_edit_box(box) && "only the edit boxes have content");
    return bytes_to_text(platform_.box_text(box));
}

void Window::set_box_content(ControlId box, std::string_view text, Encoding encoding) {
    assert(is_edit_box(box) && "only the edit boxes have content");
    bool& flag = box == ControlId::content_box ? setting_content_box_ : setting_size_box_;
    flag = true;
    platform_.set_box_text(box, as_text(text), encoding);
    flag = false;
    events_.raise(box, Event::content_changed);
}

bool Window::is_being_set(ControlId box) const noexcept {
    return (box == ControlId::content_box && setting_content_box_) ||
           (box == ControlId::size_box && setting_size_box_);
}

}  // namespace bigsub
