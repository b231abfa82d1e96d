// The Windows window driven in-process: real controls, real key and
// character messages, the real clipboard, and the system's own file dialog
// and message boxes, answered by the test as a person would answer them.
#include <windows.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "core/style/style_tags.h"
#include "platform/win32/win32_platform.h"
#include "tests/support/braces_of.h"
#include "tests/support/scratch_files.h"
#include "tests/support/window_scenarios.h"
#include "ui/flow.h"
#include "ui/messages.h"
#include "ui/open_dialog.h"

namespace bigsub::win32 {
namespace {

namespace fs = std::filesystem;
using namespace test_support;

std::string window_text(HWND hwnd) {
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(hwnd)) + 1, '\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextA(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::string class_of(HWND hwnd) {
    char name[64] = {};
    GetClassNameA(hwnd, name, sizeof name);
    return name;
}

std::string utf8_of(const std::wstring& wide) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) {
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                            length, nullptr, nullptr);
    }
    return utf8;
}

class Win32Driver;
Win32Driver* current = nullptr;  // for the timers, which take no context

class Win32Driver final : public WindowDriver {
public:
    Win32Driver() { current = this; }
    ~Win32Driver() override { current = nullptr; }

    HWND handle(ControlId id) const { return static_cast<HWND>(platform_->control_handle(id)); }
    HWND window() const { return static_cast<HWND>(platform_->window_handle()); }
    Win32Platform& win32() { return *platform_; }

    void press(Keystroke key) override {
        switch (key) {
            case Keystroke::tab:
                return this->key(VK_TAB);
            case Keystroke::shift_tab:
                return this->key(VK_TAB, true);
            case Keystroke::escape:
                return this->key(VK_ESCAPE);
            case Keystroke::enter:
                return this->key(VK_RETURN);
        }
    }
    void type(ControlId box, std::string_view characters) override {
        HWND target = focus_at(box, false);
        for (const char c : characters) {
            if (c == '\r') {
                key(VK_RETURN);
            } else {
                PostMessageA(target, WM_CHAR, static_cast<unsigned char>(c), 1);
                platform_->handle_pending_messages();
            }
        }
    }
    void paste(ControlId box, std::string_view text) override {
        HWND target = focus_at(box, false);
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        auto* bytes = static_cast<char*>(GlobalLock(memory));
        text.copy(bytes, text.size());
        bytes[text.size()] = '\0';
        GlobalUnlock(memory);
        SetClipboardData(CF_TEXT, memory);
        CloseClipboard();
        SendMessageA(target, WM_PASTE, 0, 0);
        platform_->handle_pending_messages();
    }
    void delete_first(ControlId box) override {
        focus_at(box, true);
        key(VK_DELETE);
    }
    void click(ControlId button) override {
        if (!window_open()) return;  // a closed window takes no click
        SendMessageA(handle(button), BM_CLICK, 0, 0);
    }
    // What the shell hands over: one ANSI name, the list ending in two zeros.
    void drop(const std::string& path) override {
        EXPECT_NE(GetWindowLongA(window(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
        HGLOBAL files = GlobalAlloc(GHND, sizeof(DROPFILES) + path.size() + 2);
        auto* header = static_cast<DROPFILES*>(GlobalLock(files));
        header->pFiles = sizeof(DROPFILES);
        header->fWide = FALSE;
        path.copy(reinterpret_cast<char*>(header + 1), path.size());
        GlobalUnlock(files);
        SendMessageA(window(), WM_DROPFILES, reinterpret_cast<WPARAM>(files), 0);
    }
    // The same with one wide name.
    void drop_wide(const std::wstring& name) {
        HGLOBAL files = GlobalAlloc(GHND, sizeof(DROPFILES) + (name.size() + 2) * sizeof(wchar_t));
        auto* header = static_cast<DROPFILES*>(GlobalLock(files));
        header->pFiles = sizeof(DROPFILES);
        header->fWide = TRUE;
        name.copy(reinterpret_cast<wchar_t*>(header + 1), name.size());
        GlobalUnlock(files);
        SendMessageA(window(), WM_DROPFILES, reinterpret_cast<WPARAM>(files), 0);
    }
    void then(std::function<void()> look) override { look(); }

    // An edit control breaks lines at CR LF only: a lone CR or LF shows as
    // no break, here U+FFFD, so that it cannot pass for one.
    std::string shown_text(ControlId box) override {
        HWND hwnd = handle(box);
        std::wstring wide(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
        wide.resize(static_cast<std::size_t>(
            GetWindowTextW(hwnd, wide.data(), static_cast<int>(wide.size()))));
        std::wstring shown;
        for (std::size_t i = 0; i < wide.size(); ++i) {
            if (wide[i] == L'\r' && i + 1 < wide.size() && wide[i + 1] == L'\n') {
                shown += L'\n';
                ++i;
            } else {
                shown += wide[i] == L'\r' || wide[i] == L'\n' ? L'\xFFFD' : wide[i];
            }
        }
        return utf8_of(shown);
    }
    ControlId focused() override {
        for (const ControlSettings& settings : kControls) {
            if (handle(settings.id) != nullptr && handle(settings.id) == GetFocus())
                return settings.id;
        }
        return ControlId::window;
    }
    bool window_open() override { return window() != nullptr && IsWindowVisible(window()); }
    bool filling() override {
        return (GetWindowLongA(handle(ControlId::content_box), GWL_STYLE) & ES_READONLY) != 0;
    }
    bool last_key_came_while_filling() override { return key_while_filling_; }
    void wait_until_filled() override {
        for (int round = 0; round < 100000 && filling(); ++round)
            platform_->handle_pending_messages();
    }
    bool can_undo(ControlId box) override {
        return SendMessageA(handle(box), EM_CANUNDO, 0, 0) != 0;
    }
    bool scrolled_to_top(ControlId box) override {
        return SendMessageA(handle(box), EM_GETFIRSTVISIBLELINE, 0, 0) == 0;
    }

private:
    int play(const std::function<void()>& script) override {
        app_.reset();
        platform_ = std::make_unique<Win32Platform>();
        app_.emplace(*platform_);
        script_ = script;
        const UINT_PTR start = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            current->platform_->handle_pending_messages();
            current->script_();
            current->open_after_script_ = current->window_open();
            if (current->window() != nullptr) PostMessageA(current->window(), WM_CLOSE, 0, 0);
        });
        const UINT_PTR answerer =
            SetTimer(nullptr, 0, 30, [](HWND, UINT, UINT_PTR, DWORD) { current->answer_modal(); });
        // Notes, as each key is taken from the queue, whether the box was filling.
        HHOOK watch = SetWindowsHookExA(
            WH_GETMESSAGE,
            [](int code, WPARAM removed, LPARAM message) -> LRESULT {
                const auto* taken = reinterpret_cast<const MSG*>(message);
                if (code == HC_ACTION && removed == PM_REMOVE &&
                    (taken->message == WM_KEYDOWN || taken->message == WM_CHAR) &&
                    current->window() != nullptr) {
                    current->key_while_filling_ = current->filling();
                }
                return CallNextHookEx(nullptr, code, removed, message);
            },
            nullptr, GetCurrentThreadId());
        const int code = app_->run(folder() / "bigsub.exe");
        UnhookWindowsHookEx(watch);
        KillTimer(nullptr, start);
        KillTimer(nullptr, answerer);
        return code;
    }
    Platform& platform() override { return *platform_; }
    Application& app() override { return *app_; }

    // Posts a key as the keyboard would, to the control with the focus, and
    // handles it.
    void key(WPARAM virtual_key, bool shift = false) {
        BYTE state[256] = {};
        GetKeyboardState(state);
        state[VK_SHIFT] = shift ? 0x80 : 0;
        SetKeyboardState(state);
        HWND target = GetFocus();
        PostMessageA(target, WM_KEYDOWN, virtual_key, 1);
        PostMessageA(target, WM_KEYUP, virtual_key, 0xC0000001);
        platform_->handle_pending_messages();
        state[VK_SHIFT] = 0;
        SetKeyboardState(state);
    }

    // Puts the focus in the box, the caret at its start or end.
    HWND focus_at(ControlId box, bool start) {
        HWND target = handle(box);
        SetFocus(target);
        const auto at = static_cast<WPARAM>(start ? 0 : GetWindowTextLengthW(target));
        SendMessageW(target, EM_SETSEL, at, static_cast<LPARAM>(at));
        return target;
    }

    void answer_modal() {
        if (answers_.empty()) return;
        HWND dialog = nullptr;
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND hwnd, LPARAM found) {
                if (class_of(hwnd) != "#32770" || !IsWindowVisible(hwnd)) return TRUE;
                *reinterpret_cast<HWND*>(found) = hwnd;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&dialog));
        if (dialog == nullptr) return;
        HWND name_box = nullptr;  // only the file dialog has one
        EnumChildWindows(
            dialog,
            [](HWND hwnd, LPARAM found) {
                if (class_of(hwnd) != "Edit" || !IsWindowVisible(hwnd)) return TRUE;
                *reinterpret_cast<HWND*>(found) = hwnd;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&name_box));
        const ModalAnswer answer = answers_.front();
        answers_.pop_front();
        if (name_box != nullptr) {
            dialogs_.push_back(started_on(dialog, name_box));
            if (!answer.dialog) ADD_FAILURE() << "a file dialog where a message box was expected";
            if (!answer.dialog || !answer.file) {
                PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
                return;
            }
            // Typed as a person types it: any character, whatever the code page.
            const std::u8string name(answer.file->begin(), answer.file->end());
            SetWindowTextW(name_box, fs::path(name).wstring().c_str());
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
            return;
        }
        // The message's text is the static control with id 0xFFFF.
        const bool yes_no =
            GetDlgItem(dialog, IDYES) != nullptr && GetDlgItem(dialog, IDNO) != nullptr;
        if (!yes_no && GetDlgItem(dialog, IDOK) == nullptr) ADD_FAILURE() << "a box with no OK";
        boxes_.push_back({window_text(dialog), window_text(GetDlgItem(dialog, 0xFFFF)),
                          yes_no ? MessageButtons::yes_no : MessageButtons::ok,
                          IsWindowEnabled(window()) != FALSE});
        int button = 0;
        switch (answer.button) {
            case MessageAnswer::ok:
                button = IDOK;
                break;
            case MessageAnswer::yes:
                button = IDYES;
                break;
            case MessageAnswer::no:
                button = IDNO;
                break;
            case MessageAnswer::none:
                break;
        }
        if (answer.dialog || GetDlgItem(dialog, button) == nullptr) {
            ADD_FAILURE() << "unexpected box: " << boxes_.back().text;
            button = yes_no ? IDNO : IDOK;  // rather than leave the run waiting on it
        }
        PostMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(button), 0);
    }

    // The file a dialog starts on: its folder and the name in its name box.
    static ByteText started_on(HWND dialog, HWND name_box) {
        const std::string name = window_text(name_box);
        if (name.empty()) return {};
        wchar_t folder[MAX_PATH] = {};
        if (SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder)) <=
            0)
            return name;
        return (fs::path(folder) / fs::path(name)).string();
    }

    std::unique_ptr<Win32Platform> platform_ = std::make_unique<Win32Platform>();
    std::optional<Application> app_;  // one per run
    std::function<void()> script_;
    bool key_while_filling_ = false;
};

class Win32Scenario : public ::testing::TestWithParam<WindowScenario> {};

TEST_P(Win32Scenario, Plays) {
    Win32Driver driver;
    GetParam().play(driver);
}

INSTANTIATE_TEST_SUITE_P(Win32, Win32Scenario,
                         ::testing::ValuesIn(window_scenarios().begin(), window_scenarios().end()),
                         scenario_name);

TEST(Win32Window, WindowAndControlsAreWhatTheModelSays) {
    Win32Driver d;
    d.run([&] {
        RECT outer{};
        GetWindowRect(d.window(), &outer);
        EXPECT_EQ(outer.right - outer.left, kMainWindow.outer_width);
        EXPECT_EQ(outer.bottom - outer.top, kMainWindow.outer_height);
        EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - 380) / 2);
        EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - 268) / 2);
        EXPECT_EQ(window_text(d.window()), kMainWindow.title);
        const auto style = static_cast<DWORD>(GetWindowLongPtrA(d.window(), GWL_STYLE));
        EXPECT_EQ(
            style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME),
            static_cast<DWORD>(WS_CAPTION | WS_SYSMENU));
        EXPECT_NE(GetWindowLongPtrA(d.window(), GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
        EXPECT_NE(SendMessageA(d.window(), WM_GETICON, ICON_BIG, 0), 0);
        EXPECT_NE(GetClassLongPtrA(d.window(), GCLP_HICONSM), 0u);
        const auto font = reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        for (const ControlSettings& settings : kControls) {
            HWND control = d.handle(settings.id);
            if (!settings.visible) {
                EXPECT_EQ(control, nullptr);
                continue;
            }
            ASSERT_NE(control, nullptr);
            EXPECT_TRUE(IsWindowVisible(control));
            RECT place{};
            GetWindowRect(control, &place);
            MapWindowPoints(nullptr, d.window(), reinterpret_cast<POINT*>(&place), 2);
            EXPECT_EQ(place.left, settings.place.left) << settings.name;
            EXPECT_EQ(place.top, settings.place.top) << settings.name;
            EXPECT_EQ(place.right - place.left, settings.place.width) << settings.name;
            EXPECT_EQ(place.bottom - place.top, settings.place.height) << settings.name;
            RECT client{};
            GetClientRect(d.window(), &client);
            EXPECT_TRUE(place.left >= client.left && place.top >= client.top &&
                        place.right <= client.right && place.bottom <= client.bottom)
                << settings.name << " inside the client area";
            EXPECT_EQ(window_text(control), settings.text) << settings.name;
            EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)), font);
        }
        const auto edit1 = GetWindowLongPtrA(d.handle(ControlId::content_box), GWL_STYLE);
        EXPECT_EQ(
            edit1 & (ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL | ES_AUTOHSCROLL),
            ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL);
        const auto edit2 = GetWindowLongPtrA(d.handle(ControlId::size_box), GWL_STYLE);
        EXPECT_EQ(edit2 & (ES_CENTER | ES_AUTOHSCROLL), ES_CENTER | ES_AUTOHSCROLL);
        for (const ControlId box : {ControlId::content_box, ControlId::size_box}) {
            EXPECT_NE(GetWindowLongPtrA(d.handle(box), GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
            EXPECT_EQ(SendMessageA(d.handle(box), EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
        }
        // The notice's colour, as the window tells its label to paint.
        HDC dc = GetDC(d.handle(ControlId::notice_label));
        SendMessageA(d.window(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                     reinterpret_cast<LPARAM>(d.handle(ControlId::notice_label)));
        EXPECT_EQ(GetTextColor(dc), RGB(192, 96, 0));
        ReleaseDC(d.handle(ControlId::notice_label), dc);
        EXPECT_EQ(GetFocus(), d.handle(ControlId::open_button));
        EXPECT_EQ(d.tags(), default_style_tags());
    });
}

// A name the code page cannot spell, dropped or chosen in the dialog, is
// that file: through the ANSI calls Château.srt was Chateau.srt, and a Thai
// name no file at all. (Under Wine such names exist on disk only in a UTF-8
// locale; .ci/win32 runs this test there too.)
TEST(Win32Window, NamesOutsideTheCodePageAreThemselves) {
    Win32Driver d;
    const fs::path dropped = d.folder() / L"Ch\u00E2teau.srt";
    const fs::path chosen = d.folder() / L"\u0E44\u0E17\u0E22.srt";
    const std::string srt = "1\r\n00:00:01,000 --> 00:00:04,000\r\nx\r\n";
    for (const fs::path& path : {dropped, chosen, d.folder() / L"Chateau.srt"}) {
        HANDLE created = CreateFileW(path.wstring().c_str(), GENERIC_WRITE, 0, nullptr,
                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created == INVALID_HANDLE_VALUE)
            GTEST_SKIP() << "the Unix locale cannot spell the name";
        DWORD written = 0;
        WriteFile(created, srt.data(), static_cast<DWORD>(srt.size()), &written, nullptr);
        CloseHandle(created);
    }
    const std::u8string chosen_name = chosen.u8string();
    d.answer_box(MessageAnswer::yes);
    d.answer_box(MessageAnswer::ok);
    d.answer_dialog(std::string(chosen_name.begin(), chosen_name.end()));
    d.answer_box(MessageAnswer::yes);
    d.answer_box(MessageAnswer::ok);
    d.run([&] {
        d.drop_wide(dropped.wstring());
        d.click(ControlId::open_button);
    });
    const std::string expected = braces_of(srt, kStyleTagDefault, kPromoTagDefault).output;
    EXPECT_EQ(slurp(dropped), expected);
    EXPECT_EQ(slurp(chosen), expected);
    EXPECT_EQ(slurp(d.folder() / L"Chateau.srt"), srt);
    ASSERT_EQ(d.boxes().size(), 4u);
    EXPECT_EQ(d.boxes()[1].text, kWriteSucceeded);
    EXPECT_EQ(d.boxes()[3].text, kWriteSucceeded);
}

TEST(FilterList, PairsBecomeTheSystemsZeroSeparatedList) {
    using namespace std::string_literals;
    EXPECT_EQ(filter_list(filter_pairs("srt\xD7\xD6\xC4\xBB\xCE\xC4\xBC\xFE|*.srt")),
              "srt\xD7\xD6\xC4\xBB\xCE\xC4\xBC\xFE\0*.srt\0\0"s);
    EXPECT_EQ(filter_list(filter_pairs("a|*.a|b|*.b")), "a\0*.a\0b\0*.b\0\0"s);
    EXPECT_EQ(filter_list(filter_pairs("\x81|x|*.x")), "\x81|x\0*.x\0\0"s);
    EXPECT_EQ(filter_list({}), "");
}

}  // namespace
}  // namespace bigsub::win32
