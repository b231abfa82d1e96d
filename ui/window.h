// What the program keeps of its window between events: the platform that
// shows it, the settings of the open dialog, and the content
// operations of the two edit boxes.
#pragma once

#include <array>
#include <string_view>

#include "core/text/byte_text.h"
#include "ui/platform.h"
#include "ui/window_model.h"

namespace bigsub {

class Window {
public:
    Window(Platform& platform, EventSink& events) : platform_(platform), events_(events) {}

    Platform& platform() noexcept { return platform_; }
    FileDialogSettings& open_dialog() noexcept { return open_dialog_; }

    // A new copy of the box's content, up to its first zero byte.
    ByteText get_box_content(ControlId box);

    // Makes `text` the box's whole content, byte for byte, then raises the
    // box's content-changed event exactly once. The box's own change notices
    // while it is being set are not reported (see `is_being_set`).
    // The text is GBK unless `encoding` says UTF-8 (a subtitle file's text).
    void set_box_content(ControlId box, std::string_view text, Encoding encoding = Encoding::gbk);

    // True only while set_box_content replaces this box's content.
    bool is_being_set(ControlId box) const noexcept;

private:
    Platform& platform_;
    EventSink& events_;
    FileDialogSettings open_dialog_;
    std::array<bool, kControlIdCount> being_set_{};  // by ControlId
};

}  // namespace bigsub
