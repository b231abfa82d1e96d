#include "tests/support/window_scenarios.h"

#include <array>
#include <random>
#include <system_error>

#include "core/codecs/codec.h"
#include "tests/support/braces_of.h"
#include "tests/support/scratch_files.h"
#include "ui/messages.h"

namespace bigsub::test_support {

namespace fs = std::filesystem;

namespace {

// A folder of the run's own. Not named after the test: a scenario's test
// name holds a "/", which a file dialog refuses in a name typed into it.
fs::path scratch_folder() {
    std::random_device random;
    const fs::path dir = fs::temp_directory_path() / ("bigsub-window-" + std::to_string(random()) +
                                                      "-" + std::to_string(random()));
    fs::create_directories(dir);
    return dir;
}

}  // namespace

WindowDriver::WindowDriver() : dir_(scratch_folder()), before_(fs::current_path()) {}

WindowDriver::~WindowDriver() {
    std::error_code ignored;
    fs::current_path(before_, ignored);  // the program makes its folder the current one
    fs::remove_all(dir_, ignored);
}

std::string WindowDriver::cannot(Capability) const {
    return {};
}

void WindowDriver::run(const std::function<void()>& script) {
    EXPECT_EQ(play(script), kExitNormal);
    EXPECT_EQ(app().style_tags(), StyleTags{}) << "the tags are released at exit";
}

void WindowDriver::set_box(ControlId box, std::string_view bytes, Encoding encoding) {
    platform().set_box_text(box, bytes, encoding);
}

ByteText WindowDriver::box_bytes(ControlId box) {
    return platform().box_text(box);
}

const StyleTags& WindowDriver::tags() const {
    return app().style_tags();
}

std::string WindowDriver::file(const std::string& name, std::string_view bytes) {
    write_bytes(dir_ / name, bytes);
    return (dir_ / name).string();
}

bool same_file(const ByteText& seen, const std::string& path) {
    if (seen == path) return true;
    std::error_code error;
    // A whole path: a bare name would find the file in the current folder,
    // which is the program's and here also the file's.
    return fs::path(seen).is_absolute() && fs::equivalent(fs::path(seen), fs::path(path), error);
}

namespace {

const std::string kStem(kStyleTagStem);
const std::string kOneCue = "1\r\n00:00:01,000 --> 00:00:04,000\r\n\xC4\xE3\xBA\xC3\r\n";  // 你好

std::string tags_of_size(const std::string& size) {
    return kStem + size + "}";
}

#define SKIP_UNLESS(driver, capability)                      \
    do {                                                     \
        const std::string why = (driver).cannot(capability); \
        if (!why.empty()) GTEST_SKIP() << why;               \
    } while (false)

void tab_and_shift_tab_walk_the_focus_order(WindowDriver& d) {
    std::vector<ControlId> seen;
    const auto look = [&] { d.then([&] { seen.push_back(d.focused()); }); };
    d.run([&] {
        look();
        for (int i = 0; i < 3; ++i) {
            d.press(Keystroke::tab);
            look();
        }
        d.press(Keystroke::shift_tab);
        look();
        d.then([&] { EXPECT_EQ(d.box_bytes(ControlId::content_box), "") << "Tab typed nothing"; });
    });
    EXPECT_EQ(seen, (std::vector<ControlId>{ControlId::open_button, ControlId::content_box,
                                            ControlId::size_box, ControlId::open_button,
                                            ControlId::size_box}));
}

void escape_closes_from_every_control(WindowDriver& d) {
    for (std::size_t tabs = 0; tabs < kFocusOrder.size(); ++tabs) {
        SCOPED_TRACE(tabs);
        d.run([&] {
            for (std::size_t i = 0; i < tabs; ++i) d.press(Keystroke::tab);
            d.then([&] { EXPECT_EQ(d.focused(), kFocusOrder[tabs]); });
            d.press(Keystroke::escape);
            d.click(ControlId::open_button);  // the window is gone: nothing to click
        });
        EXPECT_FALSE(d.open_after_script());
    }
    EXPECT_TRUE(d.dialogs().empty());
    EXPECT_TRUE(d.boxes().empty());
}

void enter_makes_a_line_only_in_the_content_box(WindowDriver& d) {
    d.run([&] {
        d.press(Keystroke::enter);  // on the open button: clicks nothing
        d.press(Keystroke::tab);
        d.type(ControlId::content_box, "a\rb");
        d.press(Keystroke::tab);
        d.then([&] { EXPECT_EQ(d.focused(), ControlId::size_box); });
        d.press(Keystroke::enter);  // in the size box: no change
        d.then([&] {
            EXPECT_EQ(d.box_bytes(ControlId::content_box), "a\r\nb");
            EXPECT_EQ(d.box_bytes(ControlId::size_box), "30");
            EXPECT_EQ(d.tags().style, kStyleTagDefault);
        });
    });
    EXPECT_TRUE(d.dialogs().empty());
    EXPECT_TRUE(d.boxes().empty());
}

// Each change rebuilds the tags from the box's text at once.
void size_box_filters_typing_but_not_pasting(WindowDriver& d) {
    d.run([&] {
        d.type(ControlId::size_box, "a");  // refused: no change, no rebuild
        d.then([&] {
            EXPECT_EQ(d.box_bytes(ControlId::size_box), "30");
            EXPECT_EQ(d.tags().style, kStyleTagDefault);
        });
        d.type(ControlId::size_box, "5");
        d.then([&] { EXPECT_EQ(d.tags().style, tags_of_size("305")); });
        d.type(ControlId::size_box, "-");
        d.then([&] { EXPECT_EQ(d.tags().style, tags_of_size("305-")); });
        d.type(ControlId::size_box, "\b");
        d.then([&] { EXPECT_EQ(d.tags().style, tags_of_size("305")); });
        d.paste(ControlId::size_box, "abc");
        d.then([&] {
            EXPECT_EQ(d.box_bytes(ControlId::size_box), "305abc");
            EXPECT_EQ(d.tags().style, tags_of_size("305abc"));
            EXPECT_EQ(d.tags().promo, std::string(kPromoTagStem) + "307}");
        });
    });
}

// Delete and Backspace edit the size box; they are not typed characters
// for the filter (on X11 they come with a text of their own).
void size_box_editing_keys_edit(WindowDriver& d) {
    SKIP_UNLESS(d, Capability::caret_at_start);
    d.run([&] {
        d.delete_first(ControlId::size_box);
        d.then([&] { EXPECT_EQ(d.box_bytes(ControlId::size_box), "0"); });
        d.type(ControlId::size_box, "\b");
        d.then([&] { EXPECT_EQ(d.box_bytes(ControlId::size_box), ""); });
    });
}

void content_box_gives_back_the_bytes_it_was_given(WindowDriver& d) {
    d.run([&] {
        d.then([&] {
            // Lone CR and LF, a byte GBK cannot map before CR LF, a long text.
            const std::string awkward =
                "a\rb\nc\xA1\r\n\xFF" + std::string(70000, 'x') + "\xC4\xE3";
            d.set_box(ControlId::content_box, awkward, Encoding::gbk);
            EXPECT_EQ(d.box_bytes(ControlId::content_box), awkward);
            d.wait_until_filled();
            EXPECT_EQ(d.box_bytes(ControlId::content_box), awkward);
            d.set_box(ControlId::content_box, "x\r\n\xC4\xE3", Encoding::gbk);
        });
        // Once the person edits the box, its content is what it shows.
        d.type(ControlId::content_box, "y");
        d.then([&] { EXPECT_EQ(d.box_bytes(ControlId::content_box), "x\r\n\xC4\xE3y"); });
    });
}

// A text longer than 64 KB shows whole, not cut at an old limit of the box.
void content_box_shows_a_long_text_whole(WindowDriver& d) {
    SKIP_UNLESS(d, Capability::shown_text);
    std::string text;
    std::string shown;
    for (int line = 0; line < 1000; ++line) {
        text += std::string(69, 'x') + "\r\n";
        shown += std::string(69, 'x') + "\n";
    }
    text += "end";
    shown += "end";
    d.run([&] {
        d.then([&] {
            d.set_box(ControlId::content_box, text, Encoding::gbk);
            d.wait_until_filled();
            EXPECT_TRUE(d.shown_text(ControlId::content_box) == shown);
            EXPECT_GT(d.shown_text(ControlId::content_box).size(), 65536u);
        });
    });
}

void content_box_shows_utf8_readably(WindowDriver& d) {
    SKIP_UNLESS(d, Capability::shown_text);
    // 中文 and a character GBK has not (U+1F600, a surrogate pair in UTF-16).
    const std::string utf8 = "1\r\n\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80";
    d.run([&] {
        d.then([&] {
            d.set_box(ControlId::content_box, utf8, Encoding::utf8);
            d.wait_until_filled();
            EXPECT_EQ(d.shown_text(ControlId::content_box), "1\n中文 😀");
            EXPECT_EQ(d.box_bytes(ControlId::content_box), utf8);
        });
        // Edited, it gives back what it shows, still in UTF-8.
        d.type(ControlId::content_box, "y");
        d.then([&] { EXPECT_EQ(d.box_bytes(ControlId::content_box), utf8 + "y"); });
    });
}

// A big text shows its beginning at once and fills in from the event loop;
// keys reach the window meanwhile, the box's bytes are exact all along, and
// it takes no edit until full.
void big_text_fills_in_while_the_window_answers(WindowDriver& d) {
    SKIP_UNLESS(d, Capability::filling);
    std::string big;
    for (int line = 0; big.size() < 1'000'000; ++line)
        big += std::to_string(line) + " \xC4\xE3\xBA\xC3\r\n";
    std::string shown = decode_to_utf8(codec_of(Encoding::gbk), big);
    for (std::size_t at = shown.find("\r\n"); at != std::string::npos; at = shown.find("\r\n", at))
        shown.erase(at, 1);
    d.run([&] {
        d.then([&] {
            d.set_box(ControlId::content_box, "first text\r\n" + big, Encoding::gbk);
            d.set_box(ControlId::content_box, big, Encoding::gbk);  // replaces a fill under way
            EXPECT_EQ(d.box_bytes(ControlId::content_box), big);
            EXPECT_TRUE(d.filling());
            const std::string start = d.shown_text(ControlId::content_box);
            EXPECT_TRUE(start.starts_with("0 \xE4\xBD\xA0")) << start.substr(0, 20);  // 0 你
            EXPECT_LT(start.size(), shown.size() / 2);
        });
        // A key typed meanwhile is answered at once.
        d.type(ControlId::size_box, "5");
        d.then([&] {
            EXPECT_TRUE(d.last_key_came_while_filling()) << "the key came after the fill";
            EXPECT_EQ(d.tags().style, tags_of_size("305"));
            d.wait_until_filled();
            EXPECT_FALSE(d.filling());
            EXPECT_TRUE(d.shown_text(ControlId::content_box) == shown);
            EXPECT_TRUE(d.scrolled_to_top(ControlId::content_box));
            EXPECT_FALSE(d.can_undo(ControlId::content_box));
            EXPECT_TRUE(d.box_bytes(ControlId::content_box) == big);
        });
        // Editable again, and an edit is the person's.
        d.type(ControlId::content_box, "y");
        d.then([&] { EXPECT_TRUE(d.box_bytes(ControlId::content_box) == big + "y"); });
    });
}

// A file dropped onto the window goes straight to the question; the dialog
// then starts on it.
void dropped_file_skips_the_dialog(WindowDriver& d) {
    const std::string dropped = d.file("dropped.srt", kOneCue);
    d.answer_box(MessageAnswer::yes);
    d.answer_box(MessageAnswer::ok);
    d.answer_dialog(std::nullopt);
    d.answer_box(MessageAnswer::no);
    d.run([&] {
        d.drop(dropped);
        d.click(ControlId::open_button);
    });
    EXPECT_EQ(slurp(dropped), braces_of(kOneCue, kStyleTagDefault, kPromoTagDefault).output);
    ASSERT_EQ(d.boxes().size(), 3u);
    EXPECT_EQ(d.boxes()[0].title, kConfirmCaption);
    EXPECT_EQ(d.boxes()[0].text, confirmation_text(1));
    EXPECT_EQ(d.boxes()[1].text, kWriteSucceeded);
    EXPECT_EQ(d.boxes()[2].text, confirmation_text(1));  // Cancel: the dropped file again
    ASSERT_EQ(d.dialogs().size(), 1u);
    EXPECT_TRUE(same_file(d.dialogs()[0], dropped)) << d.dialogs()[0];
}

void converts_a_file_through_the_dialog_and_the_yes_box(WindowDriver& d) {
    const std::string path = d.file("a.srt", kOneCue);
    d.answer_dialog(path);
    d.answer_box(MessageAnswer::yes);
    d.answer_box(MessageAnswer::ok);
    d.run([&] {
        d.type(ControlId::size_box, "5");  // 305: the tags of the click
        d.click(ControlId::open_button);
        // The box shows the file as read, not as converted.
        d.then([&] { EXPECT_EQ(d.box_bytes(ControlId::content_box), kOneCue); });
    });
    EXPECT_EQ(slurp(path),
              braces_of(kOneCue, tags_of_size("305"), std::string(kPromoTagStem) + "307}").output);
    ASSERT_EQ(d.boxes().size(), 2u);
    EXPECT_EQ(d.boxes()[0].title, kConfirmCaption);
    EXPECT_EQ(d.boxes()[0].text, confirmation_text(1));
    EXPECT_EQ(d.boxes()[0].buttons, MessageButtons::yes_no);
    EXPECT_EQ(d.boxes()[1].title, kDefaultCaption);
    EXPECT_EQ(d.boxes()[1].text, kWriteSucceeded);
    EXPECT_EQ(d.boxes()[1].buttons, MessageButtons::ok);
    for (const SeenBox& box : d.boxes()) EXPECT_FALSE(box.window_took_input) << box.text;
    EXPECT_EQ(d.dialogs().size(), 1u);
}

void cancelled_dialog_opens_on_the_file_chosen_last_and_no_writes_nothing(WindowDriver& d) {
    const std::string path = d.file("a.srt", "x");
    d.answer_dialog(path);
    d.answer_box(MessageAnswer::no);
    d.answer_dialog(std::nullopt);
    d.answer_box(MessageAnswer::no);
    d.run([&] {
        d.click(ControlId::open_button);
        d.click(ControlId::open_button);
    });
    ASSERT_EQ(d.dialogs().size(), 2u);
    EXPECT_TRUE(same_file(d.dialogs()[1], path)) << d.dialogs()[1];
    ASSERT_EQ(d.boxes().size(), 2u);
    for (const SeenBox& box : d.boxes()) {
        EXPECT_EQ(box.text, confirmation_text(0));
        EXPECT_EQ(box.buttons, MessageButtons::yes_no);
    }
    EXPECT_EQ(slurp(path), "x");
}

#undef SKIP_UNLESS

constexpr std::array kScenarios = {
    WindowScenario{"TabAndShiftTabWalkTheFocusOrder", tab_and_shift_tab_walk_the_focus_order},
    WindowScenario{"EscapeClosesFromEveryControl", escape_closes_from_every_control},
    WindowScenario{"EnterMakesALineOnlyInTheContentBox",
                   enter_makes_a_line_only_in_the_content_box},
    WindowScenario{"SizeBoxFiltersTypingButNotPasting", size_box_filters_typing_but_not_pasting},
    WindowScenario{"SizeBoxEditingKeysEdit", size_box_editing_keys_edit},
    WindowScenario{"ContentBoxGivesBackTheBytesItWasGiven",
                   content_box_gives_back_the_bytes_it_was_given},
    WindowScenario{"ContentBoxShowsALongTextWhole", content_box_shows_a_long_text_whole},
    WindowScenario{"ContentBoxShowsUtf8Readably", content_box_shows_utf8_readably},
    WindowScenario{"BigTextFillsInWhileTheWindowAnswers",
                   big_text_fills_in_while_the_window_answers},
    WindowScenario{"DroppedFileSkipsTheDialog", dropped_file_skips_the_dialog},
    WindowScenario{"ConvertsAFileThroughTheDialogAndTheYesBox",
                   converts_a_file_through_the_dialog_and_the_yes_box},
    WindowScenario{"CancelledDialogOpensOnTheFileChosenLastAndNoWritesNothing",
                   cancelled_dialog_opens_on_the_file_chosen_last_and_no_writes_nothing},
};

}  // namespace

std::span<const WindowScenario> window_scenarios() {
    return kScenarios;
}

}  // namespace bigsub::test_support
