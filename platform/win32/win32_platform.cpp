// The Windows backend. It implements:
//  - the main window and its controls, built from ui/window_model.h;
//  - the keyboard rules of ui/input_rules.h, applied in the message loop
//    before a key reaches the focused control, and the size box's filter;
//  - content-changed and clicked events passed to the EventSink;
//  - byte-exact edit boxes (a shadow copy of the bytes last set);
//  - the file dialog, the message box and the wait cursor.
// Every call is the ANSI one: texts are bytes in the system's code page.
// Of a file dialog request it maps every field onto the system's dialog
// (OFN_ flags); it always hides the read-only box and uses the Explorer
// style, which the request does not say.

#include "platform/win32/win32_platform.h"

#include <windows.h>
// After <windows.h>, which it needs.
#include <commdlg.h>
#include <shellapi.h>

#include <array>
#include <cassert>
#include <string>
#include <string_view>
#include <vector>

#include "ui/input_rules.h"
#include "ui/window_model.h"

namespace bigsub::win32 {
namespace {

constexpr char kWindowClass[] = "BigSubMainWindow";
constexpr int kFirstControlId = 100;
// More than any subtitle file; the platforms' own default stops at 32 KiB.
constexpr WPARAM kEditLimit = 0x7FFFFFFE;

// The timer that fills the content box. A timer's message is the last the
// queue gives out, after every posted message, key, click and paint, so
// the filling never holds up what the person does; a posted message would
// come before them.
constexpr UINT_PTR kFillTimer = 1;
// The first piece is a few screenfuls of lines, set before the question is
// asked, and small because the question waits for it (Wine's control takes
// 140 ms for 32 KiB, 50 ms for 4 KiB); each after it is as long as
// everything before it, so that a text of N units takes about log2(N)
// appends: an edit control may spend time on its whole text at every
// append (in the window, Wine's does: fixed 32 KiB pieces fill 1 MB in
// 3.5 s against 2.2 s so), and a few appends cost hardly more than setting
// the text at once. In bytes of the text; a piece ends after a line feed,
// which is no part of a two-byte character in GBK nor in UTF-8, and is
// decoded only when its turn comes.
constexpr std::size_t kFirstFillPiece = 4 * 1024;
// The longest one timer message goes on filling while nothing waits, so that
// the system's own idle work still comes round.
constexpr DWORD kFillSliceMs = 60;

// Something for the program to do other than filling: input, a message
// posted or sent, a window to paint. The queue's own timer messages do not count.
bool anything_waiting() {
    return HIWORD(GetQueueStatus(QS_INPUT | QS_POSTMESSAGE | QS_SENDMESSAGE | QS_PAINT |
                                 QS_HOTKEY)) != 0;
}

int child_id(ControlId id) {
    return kFirstControlId + static_cast<int>(id);
}

struct BoxShadow {
    std::string bytes;                  // what set_box_text put there last
    bool fresh = false;                 // false once the user has edited the box
    Encoding encoding = Encoding::gbk;  // how the box shows them
};

// Bytes in a code page (CP_UTF8 for a UTF-8 subtitle file, CP_ACP for the
// rest) to the system's wide characters, as the ANSI calls would read them.
std::wstring wide_from(UINT code_page, std::string_view bytes) {
    if (bytes.empty()) return {};
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) MultiByteToWideChar(code_page, 0, bytes.data(), size, wide.data(), length);
    return wide;
}

// The other way: UTF-8 for file names, CP_ACP for texts.
std::string bytes_from(UINT code_page, const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(code_page, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) {
        WideCharToMultiByte(code_page, 0, wide.data(), size, bytes.data(), length, nullptr,
                            nullptr);
    }
    return bytes;
}

}  // namespace

struct Win32Platform::State {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    HWND window = nullptr;
    std::array<HWND, kControlIdCount> controls{};  // by ControlId
    EventSink* events = nullptr;
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    WNDPROC edit_proc = nullptr;  // the size box's own procedure, under the filter
    std::array<BoxShadow, kControlIdCount> shadows{};  // by ControlId; only edit boxes use theirs
    bool setting = false;                              // our own SetWindowTextA is under way
    HCURSOR remembered_cursor = nullptr;
    bool cursor_remembered = false;

    // A big text goes into the content box piece by piece: the first piece
    // at once, the rest from the fill timer, only while nothing else waits,
    // so that the window answers (and the flow goes on to its confirmation,
    // which takes keys at once) while the box fills. The box takes no edit
    // until it holds everything; its bytes are the shadow's meanwhile.
    std::string unfilled;  // the bytes being filled in
    UINT fill_code_page = CP_ACP;
    std::size_t filled = 0;
    std::size_t fill_piece = kFirstFillPiece;
    bool filling = false;
    // While a question or the file dialog is open the filling waits: the
    // edit control may take a tenth of a second for a piece (Wine's, of a
    // big text), and the person's answer must not wait that long.
    int modal_open = 0;
    DWORD last_redraw = 0;
    std::size_t piece_end(std::size_t from) const;
    void fill_content_box(std::string text, UINT code_page);
    void fill_more();

    HWND& control(ControlId id) { return controls[index_of(id)]; }
    BoxShadow& shadow(ControlId box) {
        assert(is_edit_box(box) && "only the edit boxes have content");
        return shadows[index_of(box)];
    }

    ControlId id_of(HWND hwnd) const {
        if (hwnd == nullptr) return ControlId::window;
        for (std::size_t i = 0; i < controls.size(); ++i) {
            if (controls[i] == hwnd && i != 0) return static_cast<ControlId>(i);
        }
        return ControlId::window;
    }

    void raise(ControlId source, Event event) {
        if (events != nullptr) events->raise(source, event);
    }

    LRESULT window_message(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    bool preprocess_key(const MSG& msg);
    void dispatch(MSG& msg);
};

namespace {

LRESULT CALLBACK main_window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* state = reinterpret_cast<Win32Platform::State*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (state == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
    return state->window_message(hwnd, message, wparam, lparam);
}

// The size box: typed characters pass the filter; pasted text does not come here.
LRESULT CALLBACK size_box_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* state = reinterpret_cast<Win32Platform::State*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (message == WM_CHAR && !size_box_accepts(static_cast<unsigned>(wparam))) return 0;
    return CallWindowProcA(state->edit_proc, hwnd, message, wparam, lparam);
}

DWORD control_style(const ControlSettings& settings) {
    DWORD style = WS_CHILD | (settings.takes_focus ? WS_TABSTOP : 0);
    switch (settings.kind) {
        case ControlKind::push_button:
            style |= BS_PUSHBUTTON | BS_CENTER;
            if (settings.vertically_centred) style |= BS_VCENTER;
            if (settings.word_wrap) style |= BS_MULTILINE;
            break;
        case ControlKind::multi_line_edit:
            style |= ES_MULTILINE | ES_LEFT;
            if (settings.vertical_scroll_bar) style |= WS_VSCROLL;
            if (settings.auto_vertical_scroll) style |= ES_AUTOVSCROLL;
            if (settings.auto_horizontal_scroll) style |= ES_AUTOHSCROLL;
            if (settings.enter_makes_new_line) style |= ES_WANTRETURN;
            if (!settings.hide_selection) style |= ES_NOHIDESEL;
            break;
        case ControlKind::single_line_edit:
            style |= settings.align == Align::center ? ES_CENTER : ES_LEFT;
            if (settings.auto_horizontal_scroll) style |= ES_AUTOHSCROLL;
            if (!settings.hide_selection) style |= ES_NOHIDESEL;
            break;
        case ControlKind::label:
            // Labels show their bytes as they are: "&" underlines nothing.
            style |= SS_NOPREFIX;
            style |= settings.word_wrap ? SS_LEFT : SS_LEFTNOWORDWRAP;
            if (settings.vertically_centred) style |= SS_CENTERIMAGE;
            break;
        case ControlKind::window:
        case ControlKind::file_dialog:
            break;
    }
    return style;
}

const char* control_class(ControlKind kind) {
    switch (kind) {
        case ControlKind::push_button:
            return "BUTTON";
        case ControlKind::multi_line_edit:
        case ControlKind::single_line_edit:
            return "EDIT";
        case ControlKind::label:
            return "STATIC";
        case ControlKind::window:
        case ControlKind::file_dialog:
            break;
    }
    return nullptr;
}

std::string up_to_zero(std::string_view text) {
    return std::string(text.substr(0, text.find('\0')));
}

Key key_of(WPARAM virtual_key) {
    switch (virtual_key) {
        case VK_TAB:
            return Key::tab;
        case VK_ESCAPE:
            return Key::escape;
        case VK_RETURN:
            return Key::enter;
        default:
            return Key::other;
    }
}

}  // namespace

LRESULT Win32Platform::State::window_message(HWND hwnd, UINT message, WPARAM wparam,
                                             LPARAM lparam) {
    switch (message) {
        case WM_COMMAND: {
            const auto source = reinterpret_cast<HWND>(lparam);
            const ControlId id = id_of(source);
            const WORD code = HIWORD(wparam);
            if (id == ControlId::content_box && code == EN_CHANGE && filling) return 0;
            if (is_edit_box(id) && code == EN_CHANGE) {
                // A change that is not our own is the user's: from now on
                // the control holds the content.
                if (!setting) shadow(id).fresh = false;
                raise(id, Event::content_changed);
                return 0;
            }
            if (id == ControlId::open_button && code == BN_CLICKED) {
                raise(id, Event::clicked);
                return 0;
            }
            break;
        }
        case WM_CTLCOLORSTATIC: {
            const ControlSettings* settings = nullptr;
            const ControlId id = id_of(reinterpret_cast<HWND>(lparam));
            if (id == ControlId::content_box) {  // read-only while it fills: still black on white
                const auto hdc = reinterpret_cast<HDC>(wparam);
                SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
                SetBkColor(hdc, GetSysColor(COLOR_WINDOW));
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
            }
            if (id != ControlId::window) settings = &control_settings(id);
            if (settings == nullptr || settings->kind != ControlKind::label) break;
            const auto hdc = reinterpret_cast<HDC>(wparam);
            SetTextColor(hdc, RGB(settings->text_colour.red, settings->text_colour.green,
                                  settings->text_colour.blue));
            SetBkColor(hdc, GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_DROPFILES: {
            // A file dropped onto the window: the flow runs on the first. Its
            // name in UTF-16, handed on in UTF-8 as the file calls take it.
            const auto drop = reinterpret_cast<HDROP>(wparam);
            std::wstring wide(DragQueryFileW(drop, 0, nullptr, 0), L'\0');
            if (!wide.empty()) {
                DragQueryFileW(drop, 0, wide.data(), static_cast<UINT>(wide.size() + 1));
            }
            DragFinish(drop);
            const std::string path = bytes_from(CP_UTF8, wide);
            if (!path.empty() && events != nullptr) events->file_dropped(path);
            return 0;
        }
        case WM_TIMER:
            if (wparam != kFillTimer) break;
            fill_more();
            return 0;
        case WM_SETFOCUS:
            // Whenever the window gets the focus (activated again, a message
            // box closed) it passes it on to the open button; the bare window
            // would take no key.
            if (HWND first = control(kFocusOrder.front())) SetFocus(first);
            return 0;
        case WM_DESTROY:
            window = nullptr;
            controls.fill(nullptr);
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

std::size_t Win32Platform::State::piece_end(std::size_t from) const {
    if (unfilled.size() - from <= fill_piece) return unfilled.size();
    const std::size_t line_feed = unfilled.find('\n', from + fill_piece - 1);
    return line_feed == std::string::npos ? unfilled.size() : line_feed + 1;
}

void Win32Platform::State::fill_content_box(std::string text, UINT code_page) {
    HWND box = control(ControlId::content_box);
    KillTimer(window, kFillTimer);  // a newer text ends the filling of an older one
    unfilled = std::move(text);
    fill_code_page = code_page;
    fill_piece = kFirstFillPiece;
    filled = piece_end(0);
    filling = true;
    SetWindowTextW(box, wide_from(code_page, std::string_view(unfilled).substr(0, filled)).c_str());
    filling = false;
    const bool more = filled < unfilled.size();
    SendMessageA(box, EM_SETREADONLY, more, 0);
    if (more) {
        SetTimer(window, kFillTimer, USER_TIMER_MINIMUM, nullptr);
    } else {
        std::string().swap(unfilled);
    }
}

void Win32Platform::State::fill_more() {
    if (modal_open > 0) return;
    HWND box = control(ControlId::content_box);
    if (box == nullptr || filled >= unfilled.size()) {
        KillTimer(window, kFillTimer);
        return;
    }
    // Appended at the end without moving what the person sees: the view and
    // the selection come back, and nothing is drawn in between.
    filling = true;
    SendMessageA(box, WM_SETREDRAW, FALSE, 0);
    DWORD selection_start = 0;
    DWORD selection_end = 0;
    SendMessageA(box, EM_GETSEL, reinterpret_cast<WPARAM>(&selection_start),
                 reinterpret_cast<LPARAM>(&selection_end));
    const LRESULT first_line = SendMessageA(box, EM_GETFIRSTVISIBLELINE, 0, 0);
    // At least one piece, then more for as long as nothing else waits.
    const DWORD began = GetTickCount();
    do {
        const std::size_t end = piece_end(filled);
        const std::wstring piece =
            wide_from(fill_code_page, std::string_view(unfilled).substr(filled, end - filled));
        SendMessageA(box, EM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);  // the end of the text
        SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(piece.c_str()));
        filled = end;
        fill_piece = filled;
    } while (filled < unfilled.size() && GetTickCount() - began < kFillSliceMs &&
             !anything_waiting());
    SendMessageA(box, EM_SETSEL, selection_start, selection_end);
    SendMessageA(box, EM_LINESCROLL, 0,
                 first_line - SendMessageA(box, EM_GETFIRSTVISIBLELINE, 0, 0));
    SendMessageA(box, WM_SETREDRAW, TRUE, 0);
    filling = false;
    if (filled >= unfilled.size()) {
        KillTimer(window, kFillTimer);
        std::string().swap(unfilled);
        SendMessageA(box, EM_SETREADONLY, FALSE, 0);
    }
    // The scroll bar's new length shows; the text in view did not change.
    // Painting costs as much as a piece in some edit controls: once a second.
    if (filled >= unfilled.size() || GetTickCount() - last_redraw >= 1000) {
        last_redraw = GetTickCount();
        RedrawWindow(box, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
    } else {
        ValidateRect(box, nullptr);
    }
}

// The window's keys, before the control with the focus sees them. True when
// the key was handled here and must go no further.
bool Win32Platform::State::preprocess_key(const MSG& msg) {
    if (msg.message != WM_KEYDOWN || window == nullptr) return false;
    if (msg.hwnd != window && GetParent(msg.hwnd) != window) return false;
    const Key key = key_of(msg.wParam);
    if (key == Key::other) return false;
    const ControlId focused = id_of(GetFocus());
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (main_window_key(key, shift, focused)) {
        case KeyAction::pass:
            return false;
        case KeyAction::focus_next:
        case KeyAction::focus_previous: {
            const bool backwards =
                main_window_key(key, shift, focused) == KeyAction::focus_previous;
            SetFocus(control(next_focus(focused, backwards)));
            return true;
        }
        case KeyAction::close_window:
            PostMessageA(window, WM_CLOSE, 0, 0);
            return true;
        case KeyAction::swallow:
            return true;
    }
    return false;
}

void Win32Platform::State::dispatch(MSG& msg) {
    if (preprocess_key(msg)) return;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}

std::filesystem::path program_file() {
    std::string file(MAX_PATH, '\0');
    DWORD length = 0;
    for (;;) {
        length = GetModuleFileNameA(nullptr, file.data(), static_cast<DWORD>(file.size()));
        if (length < file.size()) break;
        file.resize(file.size() * 2);
    }
    file.resize(length);
    std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
    const int converted = MultiByteToWideChar(CP_ACP, 0, file.data(), static_cast<int>(length),
                                              wide.data(), static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(converted > 0 ? converted : 0));
    return wide;
}

ByteBuffer filter_list(const std::vector<FileFilter>& filters) {
    ByteBuffer list;
    for (const FileFilter& filter : filters) {
        list += up_to_zero(filter.description);
        list += '\0';
        list += up_to_zero(filter.pattern);
        list += '\0';
    }
    if (!list.empty()) list += '\0';
    return list;
}

Win32Platform::Win32Platform() : state_(std::make_unique<State>()) {}

Win32Platform::~Win32Platform() {
    if (state_->window != nullptr) DestroyWindow(state_->window);
}

bool Win32Platform::create_window(EventSink& events) {
    State& s = *state_;
    s.events = &events;

    WNDCLASSEXA window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = main_window_proc;
    window_class.hInstance = s.instance;
    const std::string icon(kMainWindow.icon_resource);
    window_class.hIcon = static_cast<HICON>(
        LoadImageA(s.instance, icon.c_str(), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                   GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    window_class.hIconSm = static_cast<HICON>(
        LoadImageA(s.instance, icon.c_str(), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                   GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = kWindowClass;
    if (RegisterClassExA(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return false;
    }

    DWORD style = WS_CAPTION;
    if (kMainWindow.system_menu) style |= WS_SYSMENU;
    if (kMainWindow.minimize_button) style |= WS_MINIMIZEBOX;
    if (kMainWindow.maximize_button) style |= WS_MAXIMIZEBOX;
    if (kMainWindow.resizable) style |= WS_THICKFRAME;
    DWORD ex_style = kMainWindow.own_taskbar_button ? WS_EX_APPWINDOW : 0;
    if (kMainWindow.always_on_top) ex_style |= WS_EX_TOPMOST;
    const std::string title(kMainWindow.title);
    s.window =
        CreateWindowExA(ex_style, kWindowClass, title.c_str(), style, kMainWindow.stored_left,
                        kMainWindow.stored_top, kMainWindow.outer_width, kMainWindow.outer_height,
                        nullptr, nullptr, s.instance, &s);
    if (s.window == nullptr) return false;
    s.control(ControlId::window) = s.window;
    // Set on the window too, not only its class: some shells ask the window.
    SendMessageA(s.window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(window_class.hIcon));
    SendMessageA(s.window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(window_class.hIconSm));
    DragAcceptFiles(s.window, TRUE);  // a file dropped onto the window is opened

    // The outer size is fixed, whatever the frame of this system measures.
    RECT outer{};
    GetWindowRect(s.window, &outer);
    if (outer.right - outer.left != kMainWindow.outer_width ||
        outer.bottom - outer.top != kMainWindow.outer_height) {
        SetWindowPos(s.window, nullptr, 0, 0, kMainWindow.outer_width, kMainWindow.outer_height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    s.setting = true;  // the initial texts are no edit of the user's
    for (const ControlSettings& settings : kControls) {
        const char* class_name = control_class(settings.kind);
        if (class_name == nullptr) continue;  // the open dialog has no face
        const bool edit = settings.kind == ControlKind::multi_line_edit ||
                          settings.kind == ControlKind::single_line_edit;
        const DWORD control_ex_style = settings.sunken_border ? WS_EX_CLIENTEDGE : 0;
        const auto menu = reinterpret_cast<HMENU>(static_cast<INT_PTR>(child_id(settings.id)));
        // The content box is a wide-character control, so that it can show a
        // UTF-8 file whole; the ANSI calls still give it GBK as before.
        HWND hwnd =
            settings.kind == ControlKind::multi_line_edit
                ? CreateWindowExW(control_ex_style, L"EDIT", L"", control_style(settings),
                                  settings.place.left, settings.place.top, settings.place.width,
                                  settings.place.height, s.window, menu, s.instance, nullptr)
                : CreateWindowExA(control_ex_style, class_name, "", control_style(settings),
                                  settings.place.left, settings.place.top, settings.place.width,
                                  settings.place.height, s.window, menu, s.instance, nullptr);
        if (hwnd == nullptr) {
            s.setting = false;
            DestroyWindow(s.window);
            return false;
        }
        s.control(settings.id) = hwnd;
        SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(s.font), FALSE);
        if (edit) SendMessageA(hwnd, EM_SETLIMITTEXT, kEditLimit, 0);
        const std::string text = up_to_zero(settings.text);
        SetWindowTextA(hwnd, text.c_str());
        if (edit) s.shadow(settings.id) = {text, true};
        if (settings.digits_and_minus_only) {
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&s));
            s.edit_proc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(size_box_proc)));
        }
    }
    s.setting = false;
    return true;
}

void Win32Platform::show_controls() {
    for (const ControlSettings& settings : kControls) {
        HWND hwnd = state_->control(settings.id);
        if (hwnd != nullptr && settings.visible) ShowWindow(hwnd, SW_SHOWNA);
    }
}

void Win32Platform::show_window() {
    HWND window = state_->window;
    if (window == nullptr) return;
    // Centred on the screen; the stored place is never used.
    const int left = (GetSystemMetrics(SM_CXSCREEN) - kMainWindow.outer_width) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - kMainWindow.outer_height) / 2;
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    UpdateWindow(window);
    SetFocus(state_->control(kFocusOrder.front()));
}

void Win32Platform::run_event_loop() {
    MSG msg{};
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) state_->dispatch(msg);
}

void Win32Platform::handle_pending_messages() {
    MSG msg{};
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // For the event loop to see.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        state_->dispatch(msg);
    }
}

ByteText Win32Platform::box_text(ControlId box) {
    assert(is_edit_box(box) && "only the edit boxes have content");
    const BoxShadow& shadow = state_->shadow(box);
    if (shadow.fresh) return shadow.bytes;
    HWND hwnd = state_->control(box);
    if (hwnd == nullptr) return shadow.bytes;
    if (shadow.encoding == Encoding::utf8) {
        std::wstring wide(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
        const int got = GetWindowTextW(hwnd, wide.data(), static_cast<int>(wide.size()));
        if (got <= 0) return {};
        const int length =
            WideCharToMultiByte(CP_UTF8, 0, wide.data(), got, nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
        if (length > 0) {
            WideCharToMultiByte(CP_UTF8, 0, wide.data(), got, utf8.data(), length, nullptr,
                                nullptr);
        }
        return utf8;
    }
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(hwnd)) + 1, '\0');
    const int got = GetWindowTextA(hwnd, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

void Win32Platform::set_box_text(ControlId box, std::string_view text, Encoding encoding) {
    assert(is_edit_box(box) && "only the edit boxes have content");
    // The control may not keep every byte (a lone CR or LF, a byte the code
    // page cannot map); the shadow does, until the user edits the box.
    const std::string bytes = up_to_zero(text);
    state_->shadow(box) = {bytes, true, encoding};
    HWND hwnd = state_->control(box);
    if (hwnd == nullptr) return;
    state_->setting = true;
    if (control_settings(box).kind == ControlKind::multi_line_edit) {
        // Wide text for either encoding: the ANSI bytes as the system reads them.
        state_->fill_content_box(bytes, encoding == Encoding::utf8 ? CP_UTF8 : CP_ACP);
    } else if (encoding == Encoding::utf8) {
        // The ANSI call would show UTF-8 as GBK; the wide one shows it right.
        SetWindowTextW(hwnd, wide_from(CP_UTF8, bytes).c_str());
    } else {
        SetWindowTextA(hwnd, bytes.c_str());
    }
    state_->setting = false;
}

std::optional<ByteText> Win32Platform::run_file_dialog(const FileDialogRequest& request) {
    // The dialog's texts are in the ANSI code page like every other text of
    // the window; file names are UTF-8, as the file calls take them, so the
    // wide dialog never swaps a name for a look-alike.
    // The list must end in two zero bytes whatever the request holds.
    std::string filter = filter_list(request.filters);
    filter.append(2, '\0');
    const std::wstring wide_filter = wide_from(CP_ACP, filter);
    std::array<wchar_t, 260> file{};
    const std::wstring initial =
        wide_from(CP_UTF8, up_to_zero(request.initial_file)).substr(0, file.size() - 1);
    initial.copy(file.data(), initial.size());
    const std::wstring title = wide_from(CP_ACP, up_to_zero(request.title));
    const std::wstring directory = wide_from(CP_UTF8, up_to_zero(request.initial_directory));
    const std::wstring extension = wide_from(CP_ACP, up_to_zero(request.default_extension));

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = state_->window;
    dialog.lpstrFilter = request.filters.empty() ? nullptr : wide_filter.c_str();
    dialog.nFilterIndex = static_cast<DWORD>(request.start_filter);
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
    dialog.lpstrInitialDir = directory.empty() ? nullptr : directory.c_str();
    dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY;
    if (request.file_must_exist) dialog.Flags |= OFN_FILEMUSTEXIST;
    if (request.path_must_exist) dialog.Flags |= OFN_PATHMUSTEXIST;
    if (request.prompt_to_overwrite) dialog.Flags |= OFN_OVERWRITEPROMPT;
    if (request.prompt_to_create) dialog.Flags |= OFN_CREATEPROMPT;
    if (request.keep_current_directory) dialog.Flags |= OFN_NOCHANGEDIR;

    ++state_->modal_open;
    const BOOL chosen = request.save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    --state_->modal_open;
    if (chosen == 0) return std::nullopt;
    return ByteText(bytes_from(CP_UTF8, file.data()));
}

MessageAnswer Win32Platform::message_box(std::string_view text, std::string_view caption,
                                         MessageButtons buttons, MessageIcon icon) {
    // Task-modal: with no owner window, the box still keeps every window of
    // the program from taking input while it shows.
    UINT style = MB_TASKMODAL;
    switch (buttons) {
        case MessageButtons::ok:
            style |= MB_OK;
            break;
        case MessageButtons::yes_no:
            style |= MB_YESNO;
            break;
    }
    switch (icon) {
        case MessageIcon::none:
            break;
        case MessageIcon::error:
            style |= MB_ICONERROR;
            break;
    }
    const std::string body = up_to_zero(text);
    const std::string title = up_to_zero(caption);
    // Keys pressed before the question shows were meant for what was on the
    // screen then: left in the queue, the system would hand them to the box,
    // which has the focus by the time they are taken, and a "y" typed into
    // the window would answer it.
    MSG stale{};
    while (PeekMessageA(&stale, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    ++state_->modal_open;
    const int pressed = MessageBoxA(nullptr, body.c_str(), title.c_str(), style);
    --state_->modal_open;
    switch (pressed) {
        case IDOK:
            return MessageAnswer::ok;
        case IDYES:
            return MessageAnswer::yes;
        case IDNO:
            return MessageAnswer::no;
        default:
            return MessageAnswer::none;
    }
}

void Win32Platform::begin_wait_cursor() {
    HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    if (!state_->cursor_remembered) {
        state_->remembered_cursor = previous;
        state_->cursor_remembered = true;
    }
}

void Win32Platform::end_wait_cursor() {
    if (state_->cursor_remembered) {
        SetCursor(state_->remembered_cursor);
        state_->remembered_cursor = nullptr;
        state_->cursor_remembered = false;
    }
    // Moving the pointer onto itself makes the system set the cursor that
    // belongs under it.
    POINT at{};
    if (GetCursorPos(&at)) SetCursorPos(at.x, at.y);
}

void* Win32Platform::window_handle() const noexcept {
    return state_->window;
}

void* Win32Platform::control_handle(ControlId control) const noexcept {
    if (control == ControlId::window) return state_->window;
    return state_->controls[index_of(control)];
}

ControlId Win32Platform::focused_control() const noexcept {
    return state_->id_of(GetFocus());
}

}  // namespace bigsub::win32
