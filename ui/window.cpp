#include "ui/window.h"

#include <cassert>

namespace bigsub {

ByteText Window::get_box_content(ControlId box) {
    assert(is_edit_box(box) && "only the edit boxes have content");
    return bytes_to_text(platform_.box_text(box));
}

void Window::set_box_content(ControlId box, std::string_view text, Encoding encoding) {
    assert(is_edit_box(box) && "only the edit boxes have content");
    being_set_[index_of(box)] = true;
    platform_.set_box_text(box, as_text(text), encoding);
    being_set_[index_of(box)] = false;
    events_.raise(box, Event::content_changed);
}

bool Window::is_being_set(ControlId box) const noexcept {
    return being_set_[index_of(box)];
}

}  // namespace bigsub
