// The main window as data: the window, its six controls with their places,
// texts and settings, the order they are made in, the focus order, the
// settings of the file dialog component and the three event bindings. The
// backends only realize what this says.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/byte_text.h"

namespace bigsub {

// The controls keep the names of the window description: 按钮1 is button1,
// 编辑框1 edit_box1, 标签1 label1, 通用对话框1 common_dialog1.
enum class ControlId { window, button1, common_dialog1, edit_box1, edit_box2, label1, label2 };

enum class ControlKind {
    window,
    push_button,
    file_dialog,
    multi_line_edit,
    single_line_edit,
    label
};

enum class Event { created, clicked, content_changed };

enum class Operation { reset_style_tags, rebuild_style_tags, open_convert_save };

struct Rect {
    int left, top, width, height;
};

struct Rgb {
    std::uint8_t red, green, blue;
    friend bool operator==(Rgb, Rgb) = default;
};

enum class Align { left, center };

struct ControlSpec {
    ControlId id;
    std::string_view name;  // GBK
    ControlKind kind;
    Rect place;             // outer size, in the window's client area
    std::string_view text;  // initial text, GBK
    bool visible = true;
    bool takes_focus = false;
    Align align = Align::left;
    bool vertical_scroll_bar = false;       // 编辑框1
    bool auto_vertical_scroll = false;      // 编辑框1: follows the caret
    bool auto_horizontal_scroll = false;    // 编辑框2; 编辑框1 wraps instead
    bool enter_makes_new_line = false;      // 编辑框1
    bool digits_and_minus_only = false;     // 编辑框2: the typing filter
    bool sunken_border = false;             // both edit boxes
    bool hide_selection = false;            // both edit boxes, when unfocused
    bool word_wrap = false;                 // 标签2, and 按钮1's caption
    bool vertically_centred = false;        // 标签1, 按钮1
    bool face_coloured_background = false;  // labels: the dialog face colour
    Rgb text_colour{0, 0, 0};
};

struct WindowSpec {
    std::string_view name;          // 窗口
    std::string_view title;         // empty: the title bar carries no text
    int outer_width, outer_height;  // frame and title bar included
    int stored_left, stored_top;    // never used: the window opens centred
    std::string_view icon_resource;
    bool resizable, minimize_button, maximize_button, system_menu, movable, own_taskbar_button,
        always_on_top;
};

inline constexpr WindowSpec kMainWindow{
    "\xB4\xB0\xBF\xDA",
    "",
    380,
    268,
    50,
    50,
    "DEFAULT_ICON",
    false,
    false,
    false,
    true,
    true,
    true,
    false,
};

// The notice of 标签2: three paragraphs joined by CR LF CR LF.
inline constexpr std::string_view kNotice =
    // 提示:生成了字幕文件后不能用其它软件再编辑,否则字幕文件会失效
    "\xCC\xE1\xCA\xBE:"
    "\xC9\xFA\xB3\xC9\xC1\xCB\xD7\xD6\xC4\xBB\xCE\xC4\xBC\xFE\xBA\xF3\xB2\xBB\xC4\xDC"
    "\xD3\xC3\xC6\xE4\xCB\xFC\xC8\xED\xBC\xFE\xD4\xD9\xB1\xE0\xBC\xAD,"
    "\xB7\xF1\xD4\xF2\xD7\xD6\xC4\xBB"
    "\xCE\xC4\xBC\xFE\xBB\xE1\xCA\xA7\xD0\xA7"
    "\r\n\r\n"
    // 本软件由 BigSub 团队制作 https://bigsub.example
    "\xB1\xBE\xC8\xED\xBC\xFE\xD3\xC9 BigSub \xCD\xC5\xB6\xD3\xD6\xC6\xD7\xF7 "
    "https://bigsub.example"
    "\r\n\r\n"
    // 承接各类软件定制开发,联系邮箱: contact@bigsub.example
    "\xB3\xD0\xBD\xD3\xB8\xF7\xC0\xE0\xC8\xED\xBC\xFE\xB6\xA8\xD6\xC6\xBF\xAA\xB7\xA2,"
    "\xC1\xAA\xCF\xB5"
    "\xD3\xCA\xCF\xE4: contact@bigsub.example";

inline constexpr Rgb kNoticeColour{192, 96, 0};

// In creation order; the stacking order, top to bottom, is the reverse.
inline constexpr std::array<ControlSpec, 6> kControls = {{
    {.id = ControlId::button1,
     .name = "\xB0\xB4\xC5\xA5"
             "1",
     .kind = ControlKind::push_button,
     .place = {8, 7, 112, 24},
     .text = "\xB4\xF2\xBF\xAAsrt\xD7\xD6\xC4\xBB\xCE\xC4\xBC\xFE",  // 打开srt字幕文件
     .takes_focus = true,
     .align = Align::center,
     .word_wrap = true,
     .vertically_centred = true},
    {.id = ControlId::common_dialog1,
     .name = "\xCD\xA8\xD3\xC3\xB6\xD4\xBB\xB0\xBF\xF2"
             "1",
     .kind = ControlKind::file_dialog,
     .place = {144, 8, 40, 32},
     .text = "",
     .visible = false},
    {.id = ControlId::edit_box1,
     .name = "\xB1\xE0\xBC\xAD\xBF\xF2"
             "1",
     .kind = ControlKind::multi_line_edit,
     .place = {8, 35, 360, 120},
     .text = "",
     .takes_focus = true,
     .vertical_scroll_bar = true,
     .auto_vertical_scroll = true,
     .enter_makes_new_line = true,
     .sunken_border = true,
     .hide_selection = true},
    {.id = ControlId::edit_box2,
     .name = "\xB1\xE0\xBC\xAD\xBF\xF2"
             "2",
     .kind = ControlKind::single_line_edit,
     .place = {296, 8, 40, 20},
     .text = "30",
     .takes_focus = true,
     .align = Align::center,
     .auto_horizontal_scroll = true,
     .digits_and_minus_only = true,
     .sunken_border = true,
     .hide_selection = true},
    {.id = ControlId::label1,
     .name = "\xB1\xEA\xC7\xA9"
             "1",
     .kind = ControlKind::label,
     .place = {224, 8, 48, 20},
     .text = "\xD7\xD6\xCC\xE5\xB4\xF3\xD0\xA1",  // 字体大小
     .vertically_centred = true,
     .face_coloured_background = true},
    {.id = ControlId::label2,
     .name = "\xB1\xEA\xC7\xA9"
             "2",
     .kind = ControlKind::label,
     .place = {7, 168, 360, 72},
     .text = kNotice,
     .word_wrap = true,
     .face_coloured_background = true,
     .text_colour = kNoticeColour},
}};

inline constexpr std::array<ControlId, 3> kFocusOrder = {ControlId::button1, ControlId::edit_box1,
                                                         ControlId::edit_box2};

struct EventBinding {
    ControlId source;
    Event event;
    Operation operation;
};

// The only events the program handles; every other one has no handler.
inline constexpr std::array<EventBinding, 3> kEventBindings = {{
    {ControlId::window, Event::created, Operation::reset_style_tags},
    {ControlId::edit_box2, Event::content_changed, Operation::rebuild_style_tags},
    {ControlId::button1, Event::clicked, Operation::open_convert_save},
}};

const ControlSpec& control_spec(ControlId id);

// The settings of 通用对话框1. Only the file name changes while the program
// runs.
struct FileDialogSettings {
    int kind = 0;  // 0 opens a file, 1 saves one
    ByteText title;
    ByteText file_name;
    ByteText filter = "srt\xD7\xD6\xC4\xBB\xCE\xC4\xBC\xFE|*.srt";  // srt字幕文件|*.srt
    int start_filter = 0;
    ByteText initial_directory;
    ByteText default_extension;
    bool file_must_exist = true;
    bool path_must_exist = true;
    bool prompt_to_overwrite = true;
    bool prompt_to_create = false;
    bool keep_current_directory = false;
};

}  // namespace bigsub
