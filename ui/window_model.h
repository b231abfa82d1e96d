// The main window as data: the window, its six controls with their places,
// texts and settings, the order they are made in, the focus order, the
// settings of the file dialog component and the three event bindings. The
// backends only realize what this says.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/text/byte_text.h"

namespace bigsub {

// The controls by their role; each one's window name (按钮1 and so on) is
// kept as data in its settings.
enum class ControlId {
    window,
    open_button,
    open_dialog,
    content_box,
    size_box,
    size_label,
    notice_label  // keep last: kControlIdCount counts up to it
};

// How many ControlIds there are: the size of every table kept per control.
inline constexpr std::size_t kControlIdCount =
    static_cast<std::size_t>(ControlId::notice_label) + 1;

inline constexpr std::size_t index_of(ControlId id) noexcept {
    return static_cast<std::size_t>(id);
}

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

struct ControlSettings {
    ControlId id;
    std::string_view name;  // the window name, GBK
    ControlKind kind;
    Rect place;             // outer size, in the window's client area
    std::string_view text;  // initial text, GBK
    bool visible = true;
    bool takes_focus = false;
    Align align = Align::left;
    bool vertical_scroll_bar = false;       // the content box
    bool auto_vertical_scroll = false;      // the content box: follows the caret
    bool auto_horizontal_scroll = false;    // the size box; the content box wraps instead
    bool enter_makes_new_line = false;      // the content box
    bool digits_and_minus_only = false;     // the size box: the typing filter
    bool sunken_border = false;             // both edit boxes
    bool hide_selection = false;            // both edit boxes, when unfocused
    bool word_wrap = false;                 // the notice, and the open button's caption
    bool vertically_centred = false;        // the size label, the open button
    bool face_coloured_background = false;  // labels: the dialog face colour
    Rgb text_colour{0, 0, 0};
};

struct WindowSettings {
    std::string_view name;          // the window name, GBK
    std::string_view title;         // empty: the title bar carries no text
    int outer_width, outer_height;  // frame and title bar included
    // Where the window is made; both backends then centre it on the screen
    // before it is shown.
    int stored_left, stored_top;
    std::string_view icon_resource;
    bool resizable = false;
    bool minimize_button = false;
    bool maximize_button = false;
    bool system_menu = false;
    bool movable = false;
    bool own_taskbar_button = false;
    bool always_on_top = false;
};

inline constexpr WindowSettings kMainWindow{
    .name = "\xB4\xB0\xBF\xDA",  // 窗口
    .title = "",
    .outer_width = 380,
    .outer_height = 268,
    .stored_left = 50,
    .stored_top = 50,
    .icon_resource = "DEFAULT_ICON",
    .resizable = false,
    .minimize_button = false,
    .maximize_button = false,
    .system_menu = true,
    .movable = true,
    .own_taskbar_button = true,
    .always_on_top = false,
};

// The notice label's text: three paragraphs joined by CR LF CR LF.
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
inline constexpr std::array<ControlSettings, 6> kControls = {{
    {.id = ControlId::open_button,
     .name = "\xB0\xB4\xC5\xA5"
             "1",  // 按钮1
     .kind = ControlKind::push_button,
     .place = {8, 7, 112, 24},
     .text = "\xB4\xF2\xBF\xAAsrt\xD7\xD6\xC4\xBB\xCE\xC4\xBC\xFE",  // 打开srt字幕文件
     .takes_focus = true,
     .align = Align::center,
     .word_wrap = true,
     .vertically_centred = true},
    {.id = ControlId::open_dialog,
     .name = "\xCD\xA8\xD3\xC3\xB6\xD4\xBB\xB0\xBF\xF2"
             "1",  // 通用对话框1
     .kind = ControlKind::file_dialog,
     .place = {144, 8, 40, 32},
     .text = "",
     .visible = false},
    {.id = ControlId::content_box,
     .name = "\xB1\xE0\xBC\xAD\xBF\xF2"
             "1",  // 编辑框1
     .kind = ControlKind::multi_line_edit,
     .place = {8, 35, 360, 120},
     .text = "",
     .takes_focus = true,
     .vertical_scroll_bar = true,
     .auto_vertical_scroll = true,
     .enter_makes_new_line = true,
     .sunken_border = true,
     .hide_selection = true},
    {.id = ControlId::size_box,
     .name = "\xB1\xE0\xBC\xAD\xBF\xF2"
             "2",  // 编辑框2
     .kind = ControlKind::single_line_edit,
     .place = {296, 8, 40, 20},
     .text = "30",
     .takes_focus = true,
     .align = Align::center,
     .auto_horizontal_scroll = true,
     .digits_and_minus_only = true,
     .sunken_border = true,
     .hide_selection = true},
    {.id = ControlId::size_label,
     .name = "\xB1\xEA\xC7\xA9"
             "1",  // 标签1
     .kind = ControlKind::label,
     .place = {224, 8, 48, 20},
     .text = "\xD7\xD6\xCC\xE5\xB4\xF3\xD0\xA1",  // 字体大小
     .vertically_centred = true,
     .face_coloured_background = true},
    {.id = ControlId::notice_label,
     .name = "\xB1\xEA\xC7\xA9"
             "2",  // 标签2
     .kind = ControlKind::label,
     .place = {7, 168, 360, 72},
     .text = kNotice,
     .word_wrap = true,
     .face_coloured_background = true,
     .text_colour = kNoticeColour},
}};

// Every control but the window itself has its settings: a ControlId added
// without them, or settings without their ControlId, do not build.
static_assert(kControls.size() + 1 == kControlIdCount);

// The controls that hold text the program sets and reads back.
constexpr bool is_edit_box(ControlId id) noexcept {
    for (const ControlSettings& settings : kControls) {
        if (settings.id == id) {
            return settings.kind == ControlKind::multi_line_edit ||
                   settings.kind == ControlKind::single_line_edit;
        }
    }
    return false;
}

inline constexpr std::array<ControlId, 3> kFocusOrder = {
    ControlId::open_button, ControlId::content_box, ControlId::size_box};

struct EventBinding {
    ControlId source;
    Event event;
    Operation operation;
};

// The only events the program handles; every other one has no handler.
inline constexpr std::array<EventBinding, 3> kEventBindings = {{
    {ControlId::window, Event::created, Operation::reset_style_tags},
    {ControlId::size_box, Event::content_changed, Operation::rebuild_style_tags},
    {ControlId::open_button, Event::clicked, Operation::open_convert_save},
}};

// The settings of a control; the window itself has none.
const ControlSettings& control_settings(ControlId id);

// The settings of the open dialog (通用对话框1). Only the file name changes
// while the program runs.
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
