// The Windows window driven in-process: real controls, real key and
// character messages, the real clipboard, and the system's own file dialog
// and message boxes, answered by the test as a person would answer them.
#include <windows.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "core/braces_pass.h"
#include "core/style_tags.h"
#include "platform/win32/win32_platform.h"
#include "tests/support/scratch_files.h"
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

// What a person does with a modal window when it appears: a file dialog
// gets this name typed and OK (or Cancel when there is none); a message box
// gets this button pressed.
struct ModalAnswer {
    std::optional<std::string> file;
    int button = 0;
};

struct SeenBox {
    std::string title, text;
    bool window_enabled = true;  // whether the main window took input meanwhile
};

class Win32Window;
Win32Window* current = nullptr;

class Win32Window : public ::testing::Test {
protected:
    void SetUp() override {
        current = this;
        before_ = fs::current_path();
        dir_ = make_scratch_dir("bigsub-win32-");
    }
    void TearDown() override {
        current = nullptr;
        fs::current_path(before_);
        fs::remove_all(dir_);
    }

    HWND handle(ControlId id) { return static_cast<HWND>(platform_->control_handle(id)); }
    HWND window() { return static_cast<HWND>(platform_->window_handle()); }

    // Runs the program; `script` plays once the window is up, and the window
    // is closed after it unless the script closed it.
    int run(std::function<void()> script) {
        script_ = std::move(script);
        const UINT_PTR start = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
            KillTimer(nullptr, id);
            current->platform_->handle_pending_messages();
            current->script_();
            if (current->window() != nullptr) PostMessageA(current->window(), WM_CLOSE, 0, 0);
        });
        const UINT_PTR answerer =
            SetTimer(nullptr, 0, 30, [](HWND, UINT, UINT_PTR, DWORD) { current->answer_modal(); });
        app_.emplace(*platform_);
        const int code = app_->run(dir_ / "bigsub.exe");
        KillTimer(nullptr, start);
        KillTimer(nullptr, answerer);
        return code;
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
            dialogs_seen_.push_back(window_text(name_box));
            if (!answer.file) {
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
        boxes_.push_back({window_text(dialog), window_text(GetDlgItem(dialog, 0xFFFF)),
                          IsWindowEnabled(window()) != FALSE});
        PostMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(answer.button), 0);
    }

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
    void type(HWND target, const std::string& characters) {
        for (const char c : characters)
            PostMessageA(target, WM_CHAR, static_cast<unsigned char>(c), 1);
        platform_->handle_pending_messages();
    }

    std::string file(const std::string& name, const std::string& bytes) {
        write_bytes(dir_ / name, bytes);
        return (dir_ / name).string();
    }
    // The tags' style text as the application holds it now.
    std::string style_tag() const { return app_->style_tags().style; }

    std::unique_ptr<Win32Platform> platform_ = std::make_unique<Win32Platform>();
    std::optional<Application> app_;  // one per run
    std::function<void()> script_;
    std::deque<ModalAnswer> answers_;
    std::vector<SeenBox> boxes_;
    std::vector<std::string> dialogs_seen_;
    fs::path dir_, before_;
};

TEST_F(Win32Window, WindowAndControlsAreWhatTheModelSays) {
    EXPECT_EQ(
        run([this] {
            RECT outer{};
            GetWindowRect(window(), &outer);
            EXPECT_EQ(outer.right - outer.left, kMainWindow.outer_width);
            EXPECT_EQ(outer.bottom - outer.top, kMainWindow.outer_height);
            EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - 380) / 2);
            EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - 268) / 2);
            EXPECT_EQ(window_text(window()), kMainWindow.title);
            const auto style = static_cast<DWORD>(GetWindowLongPtrA(window(), GWL_STYLE));
            EXPECT_EQ(
                style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME),
                static_cast<DWORD>(WS_CAPTION | WS_SYSMENU));
            EXPECT_NE(GetWindowLongPtrA(window(), GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
            EXPECT_NE(SendMessageA(window(), WM_GETICON, ICON_BIG, 0), 0);
            EXPECT_NE(GetClassLongPtrA(window(), GCLP_HICONSM), 0u);
            const auto font = reinterpret_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
            for (const ControlSettings& settings : kControls) {
                HWND control = handle(settings.id);
                if (!settings.visible) {
                    EXPECT_EQ(control, nullptr);
                    continue;
                }
                ASSERT_NE(control, nullptr);
                EXPECT_TRUE(IsWindowVisible(control));
                RECT place{};
                GetWindowRect(control, &place);
                MapWindowPoints(nullptr, window(), reinterpret_cast<POINT*>(&place), 2);
                EXPECT_EQ(place.left, settings.place.left) << settings.name;
                EXPECT_EQ(place.top, settings.place.top) << settings.name;
                EXPECT_EQ(place.right - place.left, settings.place.width) << settings.name;
                EXPECT_EQ(place.bottom - place.top, settings.place.height) << settings.name;
                EXPECT_EQ(window_text(control), settings.text) << settings.name;
                EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)), font);
            }
            const auto edit1 = GetWindowLongPtrA(handle(ControlId::content_box), GWL_STYLE);
            EXPECT_EQ(edit1 & (ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL |
                               ES_AUTOHSCROLL),
                      ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL);
            const auto edit2 = GetWindowLongPtrA(handle(ControlId::size_box), GWL_STYLE);
            EXPECT_EQ(edit2 & (ES_CENTER | ES_AUTOHSCROLL), ES_CENTER | ES_AUTOHSCROLL);
            for (const ControlId box : {ControlId::content_box, ControlId::size_box}) {
                EXPECT_NE(GetWindowLongPtrA(handle(box), GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
                EXPECT_EQ(SendMessageA(handle(box), EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
            }
            // The notice's colour, as the window tells its label to paint.
            HDC dc = GetDC(handle(ControlId::notice_label));
            SendMessageA(window(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                         reinterpret_cast<LPARAM>(handle(ControlId::notice_label)));
            EXPECT_EQ(GetTextColor(dc), RGB(192, 96, 0));
            ReleaseDC(handle(ControlId::notice_label), dc);
            EXPECT_EQ(GetFocus(), handle(ControlId::open_button));
            EXPECT_EQ(app_->style_tags(), default_style_tags());
        }),
        kExitNormal);
    EXPECT_EQ(app_->style_tags(), StyleTags{});  // released at exit
}

TEST_F(Win32Window, TabAndShiftTabWalkTheFocusOrder) {
    run([this] {
        std::vector<HWND> seen;
        for (int i = 0; i < 3; ++i) {
            key(VK_TAB);
            seen.push_back(GetFocus());
        }
        key(VK_TAB, true);
        seen.push_back(GetFocus());
        EXPECT_EQ(seen,
                  (std::vector<HWND>{handle(ControlId::content_box), handle(ControlId::size_box),
                                     handle(ControlId::open_button), handle(ControlId::size_box)}));
        EXPECT_EQ(platform_->box_text(ControlId::content_box), "");  // Tab typed nothing
    });
}

TEST_F(Win32Window, SizeBoxFiltersTypingButNotPasting) {
    run([this] {
        HWND box = handle(ControlId::size_box);
        SetFocus(box);
        SendMessageA(box, EM_SETSEL, 2, 2);
        // Each change rebuilds the tags from the box's text at once.
        const std::string stem(kStyleTagStem);
        type(box, "a");
        EXPECT_EQ(window_text(box), "30");
        EXPECT_EQ(style_tag(), kStyleTagDefault);
        type(box, "5");
        EXPECT_EQ(style_tag(), stem + "305}");
        type(box, "-");
        EXPECT_EQ(style_tag(), stem + "305-}");
        type(box, "\b");
        EXPECT_EQ(style_tag(), stem + "305}");
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 4);
        std::memcpy(GlobalLock(memory), "abc", 4);
        GlobalUnlock(memory);
        SetClipboardData(CF_TEXT, memory);
        CloseClipboard();
        SendMessageA(box, WM_PASTE, 0, 0);
        EXPECT_EQ(window_text(box), "305abc");
        EXPECT_EQ(style_tag(), stem + "305abc}");
        EXPECT_EQ(app_->style_tags().promo, std::string(kPromoTagStem) + "307}");
    });
}

TEST_F(Win32Window, EscapeClosesFromEveryControl) {
    for (const ControlId id : kFocusOrder) {
        platform_ = std::make_unique<Win32Platform>();
        EXPECT_EQ(run([this, id] {
                      SetFocus(handle(id));
                      key(VK_ESCAPE);
                      EXPECT_EQ(window(), nullptr);
                  }),
                  kExitNormal);
        EXPECT_EQ(app_->style_tags(), StyleTags{});
    }
}

TEST_F(Win32Window, EnterMakesALineOnlyInTheContentBox) {
    run([this] {
        key(VK_RETURN);  // on the open button: clicks nothing
        EXPECT_TRUE(boxes_.empty() && dialogs_seen_.empty());
        HWND content = handle(ControlId::content_box);
        SetFocus(content);
        type(content, "a");
        key(VK_RETURN);
        type(content, "b");
        EXPECT_EQ(platform_->box_text(ControlId::content_box), "a\r\nb");
        SetFocus(handle(ControlId::size_box));
        key(VK_RETURN);
        EXPECT_EQ(window_text(handle(ControlId::size_box)), "30");
        EXPECT_EQ(style_tag(), kStyleTagDefault);
    });
}

TEST_F(Win32Window, ContentBoxGivesBackTheBytesItWasGiven) {
    run([this] {
        // Lone CR and LF, a byte GBK cannot map before CR LF, a long text.
        const std::string awkward = "a\rb\nc\xA1\r\n\xFF" + std::string(70000, 'x') + "\xC4\xE3";
        platform_->set_box_text(ControlId::content_box, awkward, Encoding::gbk);
        platform_->handle_pending_messages();
        EXPECT_EQ(platform_->box_text(ControlId::content_box), awkward);
        EXPECT_GT(GetWindowTextLengthA(handle(ControlId::content_box)), 65536);
        // Once the person edits the box, its content is what it shows.
        platform_->set_box_text(ControlId::content_box, "x\r\n\xC4\xE3", Encoding::gbk);
        HWND content = handle(ControlId::content_box);
        SetFocus(content);
        SendMessageA(content, EM_SETSEL, 5, 5);
        type(content, "y");
        EXPECT_EQ(platform_->box_text(ControlId::content_box), "x\r\n\xC4\xE3y");
    });
}

TEST_F(Win32Window, ContentBoxShowsUtf8Readably) {
    run([this] {
        // UTF-8: 中文 and a character GBK has not (U+1F600, a surrogate pair).
        const std::string utf8 = "1\r\n\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80";
        platform_->set_box_text(ControlId::content_box, utf8, Encoding::utf8);
        platform_->handle_pending_messages();
        HWND content = handle(ControlId::content_box);
        wchar_t shown[32] = {};
        GetWindowTextW(content, shown, 32);
        EXPECT_EQ(std::wstring(shown), std::wstring(L"1\r\n\x4E2D\x6587 \xD83D\xDE00"));
        EXPECT_EQ(platform_->box_text(ControlId::content_box), utf8);
        // Edited, it gives back what it shows, still in UTF-8.
        SetFocus(content);
        SendMessageW(content, EM_SETSEL, 9, 9);
        type(content, "y");
        EXPECT_EQ(platform_->box_text(ControlId::content_box), utf8 + "y");
    });
}

// A big text shows its beginning at once and fills in from the message
// loop; the box's bytes are exact all along, and it takes no edit until full.
TEST_F(Win32Window, BigTextFillsInWhileTheWindowAnswers) {
    run([this] {
        std::string big;
        for (int line = 0; big.size() < 1'000'000; ++line)
            big += std::to_string(line) + " \xC4\xE3\xBA\xC3\r\n";
        HWND content = handle(ControlId::content_box);
        const auto read_only = [content] {
            return (GetWindowLongA(content, GWL_STYLE) & ES_READONLY) != 0;
        };
        platform_->set_box_text(ControlId::content_box, "first text\r\n" + big, Encoding::gbk);
        // It replaces a fill under way.
        platform_->set_box_text(ControlId::content_box, big, Encoding::gbk);
        EXPECT_EQ(platform_->box_text(ControlId::content_box), big);
        EXPECT_LT(GetWindowTextLengthA(content), static_cast<int>(big.size() / 2));
        EXPECT_TRUE(read_only());
        for (int round = 0; round < 100000 && read_only(); ++round)
            platform_->handle_pending_messages();
        EXPECT_FALSE(read_only());
        EXPECT_TRUE(window_text(content) == big);
        EXPECT_EQ(SendMessageA(content, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
        EXPECT_FALSE(SendMessageA(content, EM_CANUNDO, 0, 0));
        EXPECT_EQ(platform_->box_text(ControlId::content_box), big);
    });
}

// A file dropped onto the window goes straight to the confirmation; the
// dialog then starts on it.
TEST_F(Win32Window, DroppedFileSkipsTheDialog) {
    const std::string srt = "1\r\n00:00:01,000 --> 00:00:04,000\r\n\xC4\xE3\xBA\xC3\r\n";
    const std::string dropped = file("dropped.srt", srt);
    answers_ = {
        {std::nullopt, IDYES}, {std::nullopt, IDOK}, {std::nullopt, 0}, {std::nullopt, IDNO}};
    run([&] {
        EXPECT_NE(GetWindowLongA(window(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
        // What the shell hands over: one ANSI name, the list ending in two zeros.
        HGLOBAL files = GlobalAlloc(GHND, sizeof(DROPFILES) + dropped.size() + 2);
        auto* header = static_cast<DROPFILES*>(GlobalLock(files));
        header->pFiles = sizeof(DROPFILES);
        header->fWide = FALSE;
        dropped.copy(reinterpret_cast<char*>(header + 1), dropped.size());
        GlobalUnlock(files);
        SendMessageA(window(), WM_DROPFILES, reinterpret_cast<WPARAM>(files), 0);
        SendMessageA(handle(ControlId::open_button), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(slurp(dropped), convert_subtitles(srt, kStyleTagDefault, kPromoTagDefault).output);
    ASSERT_EQ(boxes_.size(), 3u);
    EXPECT_EQ(boxes_[0].title, kConfirmCaption);
    EXPECT_EQ(boxes_[1].text, kWriteSucceeded);
    // The dialog starts on it: in its folder, with its name.
    EXPECT_EQ(dialogs_seen_, std::vector<std::string>{"dropped.srt"});
}

// A name the code page cannot spell, dropped or chosen in the dialog, is
// that file: through the ANSI calls Château.srt was Chateau.srt, and a Thai
// name no file at all. (Under Wine such names exist on disk only in a UTF-8
// locale; .ci/win32 runs this test there too.)
TEST_F(Win32Window, NamesOutsideTheCodePageAreThemselves) {
    const fs::path dropped = dir_ / L"Ch\u00E2teau.srt";
    const fs::path chosen = dir_ / L"\u0E44\u0E17\u0E22.srt";
    const std::string srt = "1\r\n00:00:01,000 --> 00:00:04,000\r\nx\r\n";
    for (const fs::path& path : {dropped, chosen, dir_ / L"Chateau.srt"}) {
        HANDLE created = CreateFileW(path.wstring().c_str(), GENERIC_WRITE, 0, nullptr,
                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created == INVALID_HANDLE_VALUE)
            GTEST_SKIP() << "the Unix locale cannot spell the name";
        DWORD written = 0;
        WriteFile(created, srt.data(), static_cast<DWORD>(srt.size()), &written, nullptr);
        CloseHandle(created);
    }
    const std::u8string chosen_name = chosen.u8string();
    answers_ = {{std::nullopt, IDYES},
                {std::nullopt, IDOK},
                {std::string(chosen_name.begin(), chosen_name.end()), 0},
                {std::nullopt, IDYES},
                {std::nullopt, IDOK}};
    run([&] {
        // What the shell hands over: one wide name, the list ending in two zeros.
        const std::wstring name = dropped.wstring();
        HGLOBAL files = GlobalAlloc(GHND, sizeof(DROPFILES) + (name.size() + 2) * sizeof(wchar_t));
        auto* header = static_cast<DROPFILES*>(GlobalLock(files));
        header->pFiles = sizeof(DROPFILES);
        header->fWide = TRUE;
        name.copy(reinterpret_cast<wchar_t*>(header + 1), name.size());
        GlobalUnlock(files);
        SendMessageA(window(), WM_DROPFILES, reinterpret_cast<WPARAM>(files), 0);
        SendMessageA(handle(ControlId::open_button), BM_CLICK, 0, 0);
    });
    const std::string expected = convert_subtitles(srt, kStyleTagDefault, kPromoTagDefault).output;
    EXPECT_EQ(slurp(dropped), expected);
    EXPECT_EQ(slurp(chosen), expected);
    EXPECT_EQ(slurp(dir_ / L"Chateau.srt"), srt);
    ASSERT_EQ(boxes_.size(), 4u);
    EXPECT_EQ(boxes_[1].text, kWriteSucceeded);
    EXPECT_EQ(boxes_[3].text, kWriteSucceeded);
}

TEST_F(Win32Window, ConvertsAFileThroughTheRealDialogAndBoxes) {
    const std::string srt = "1\r\n00:00:01,000 --> 00:00:04,000\r\n\xC4\xE3\xBA\xC3\r\n";
    const std::string path = file("a.srt", srt);
    answers_ = {{path, 0}, {std::nullopt, IDYES}, {std::nullopt, IDOK}};
    run([this] {
        HWND box = handle(ControlId::size_box);
        SendMessageA(box, EM_SETSEL, 2, 2);
        type(box, "5");  // 305: the tags of the click
        SendMessageA(handle(ControlId::open_button), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(slurp(path), convert_subtitles(srt, std::string(kStyleTagStem) + "305}",
                                             std::string(kPromoTagStem) + "307}")
                               .output);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0].title, kConfirmCaption);
    EXPECT_EQ(boxes_[0].text, confirmation_text(1));
    EXPECT_FALSE(boxes_[0].window_enabled);  // the box has no owner, yet it is modal
    EXPECT_EQ(boxes_[1].title, kDefaultCaption);
    EXPECT_EQ(boxes_[1].text, kWriteSucceeded);
    EXPECT_EQ(platform_->box_text(ControlId::content_box), srt);
}

TEST_F(Win32Window, CancelledDialogOpensOnTheFileChosenLastAndNoWritesNothing) {
    const std::string path = file("a.srt", "x");
    answers_ = {{path, 0}, {std::nullopt, IDNO}, {std::nullopt, 0}, {std::nullopt, IDNO}};
    run([this] {
        SendMessageA(handle(ControlId::open_button), BM_CLICK, 0, 0);
        SendMessageA(handle(ControlId::open_button), BM_CLICK, 0, 0);
    });
    ASSERT_EQ(dialogs_seen_.size(), 2u);
    EXPECT_NE(dialogs_seen_[1].find("a.srt"), std::string::npos);
    EXPECT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(slurp(path), "x");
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
