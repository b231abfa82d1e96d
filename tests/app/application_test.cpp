#include "app/application.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/style_tags.h"
#include "platform/scripted/scripted_platform.h"
#include "ui/messages.h"

namespace bigsub {
namespace {

namespace fs = std::filesystem;
using scripted::ScriptedPlatform;

StyleTags tags_for(const std::string& size, const std::string& promo_size) {
    return {std::string(kStyleTagStem) + size + "}", std::string(kPromoTagStem) + promo_size + "}",
            size};
}

class App : public ::testing::Test {
protected:
    void SetUp() override { before_ = fs::current_path(); }
    void TearDown() override { fs::current_path(before_); }

    int run() { return app_.run(fs::temp_directory_path() / "bigsub"); }

    // Notes the style tag the application holds at this point of the script.
    void look(std::vector<std::string>& seen) {
        platform_.then([this, &seen] { seen.push_back(app_.style_tags().style); });
    }

    ScriptedPlatform platform_;
    Application app_{platform_};
    fs::path before_;
};

TEST_F(App, StartsWithTheDefaultsAndNothingDeliveredWhileBuilding) {
    platform_.while_building([this] {
        // The boxes have just reported their initial texts. Whatever is
        // raised now is dropped: no rebuild, no reset, no click.
        platform_.events()->raise(ControlId::size_box, Event::content_changed);
        platform_.events()->raise(ControlId::window, Event::created);
        platform_.events()->raise(ControlId::open_button, Event::clicked);
        EXPECT_EQ(app_.style_tags(), StyleTags{});
    });
    platform_.then([this] {
        // Running: the window is shown with the focus on the open button.
        EXPECT_TRUE(platform_.window_shown());
        EXPECT_TRUE(platform_.controls_shown());
        EXPECT_EQ(platform_.focus(), ControlId::open_button);
        EXPECT_EQ(app_.style_tags(), default_style_tags());
    });
    EXPECT_EQ(run(), kExitNormal);
    EXPECT_TRUE(platform_.dialogs().empty());
    EXPECT_EQ(app_.style_tags(), StyleTags{});  // released at exit
    // The program's own folder, however the system spells the temp folder.
    EXPECT_EQ(fs::current_path(), (fs::temp_directory_path() / "bigsub").parent_path());
    EXPECT_EQ(platform_.created(),
              (std::vector<ControlId>{ControlId::open_button, ControlId::open_dialog,
                                      ControlId::content_box, ControlId::size_box,
                                      ControlId::size_label, ControlId::notice_label}));
    EXPECT_EQ(platform_.text_of(ControlId::size_box), "30");
    EXPECT_EQ(platform_.text_of(ControlId::open_button),
              "\xB4\xF2\xBF\xAAsrt\xD7\xD6\xC4\xBB\xCE\xC4\xBC\xFE");
}

TEST_F(App, NothingIsDeliveredOnceShutdownHasBegun) {
    EXPECT_EQ(run(), kExitNormal);
    platform_.events()->raise(ControlId::open_button, Event::clicked);
    platform_.events()->raise(ControlId::size_box, Event::content_changed);
    platform_.events()->raise(ControlId::window, Event::created);
    EXPECT_TRUE(platform_.dialogs().empty());
    EXPECT_EQ(app_.style_tags(), StyleTags{});  // neither rebuilt nor reset after release
}

TEST_F(App, WindowThatCannotBeCreatedEndsWithAnErrorBox) {
    platform_.fail_window_creation();
    EXPECT_EQ(run(), kExitNoWindow);
    ASSERT_EQ(platform_.messages().size(), 1u);
    EXPECT_EQ(platform_.messages()[0].text, kWindowNotCreated);
    EXPECT_EQ(platform_.messages()[0].caption, kDefaultCaption);
    EXPECT_EQ(platform_.messages()[0].buttons, MessageButtons::ok);
    EXPECT_EQ(platform_.messages()[0].icon, MessageIcon::error);
    EXPECT_EQ(app_.style_tags(), StyleTags{});
}

TEST_F(App, SizeBoxFilterAndRebuilds) {
    std::vector<std::string> seen;
    platform_.type(ControlId::size_box, "a");  // refused: no change, no event
    look(seen);
    platform_.type(ControlId::size_box, "5");
    look(seen);
    platform_.type(ControlId::size_box, "-");
    look(seen);
    platform_.backspace(ControlId::size_box);
    look(seen);
    platform_.paste(ControlId::size_box, "abc");  // pasting is not filtered
    look(seen);
    platform_.then([this] {
        EXPECT_EQ(platform_.text_of(ControlId::size_box), "305abc");
        EXPECT_EQ(app_.style_tags().promo, std::string(kPromoTagStem) + "307}");
    });
    run();
    const std::string stem(kStyleTagStem);
    EXPECT_EQ(seen, (std::vector<std::string>{std::string(kStyleTagDefault), stem + "305}",
                                              stem + "305-}", stem + "305}", stem + "305abc}"}));
}

TEST_F(App, TagsFollowTheLastAcceptedText) {
    // The box passes through 3, "", 3, 35, 3, "" and 1: each "" and the 1
    // are refused and leave the tags of the text before them.
    std::vector<std::string> seen;
    platform_.backspace(ControlId::size_box);
    platform_.backspace(ControlId::size_box);
    look(seen);
    platform_.type(ControlId::size_box, "35");
    look(seen);
    platform_.backspace(ControlId::size_box);
    platform_.backspace(ControlId::size_box);
    platform_.type(ControlId::size_box, "1");
    platform_.then([this] { EXPECT_EQ(app_.style_tags(), tags_for("3", "5")); });
    run();
    const std::string stem(kStyleTagStem);
    EXPECT_EQ(seen, (std::vector<std::string>{stem + "3}", stem + "35}"}));
}

TEST_F(App, TabAndShiftTabWalkTheFocusOrder) {
    std::vector<ControlId> seen;
    const auto look_at_focus = [&] { platform_.then([&] { seen.push_back(platform_.focus()); }); };
    for (int i = 0; i < 3; ++i) {
        platform_.press(Key::tab);
        look_at_focus();
    }
    platform_.press(Key::tab, true);
    look_at_focus();
    run();
    EXPECT_EQ(seen, (std::vector<ControlId>{ControlId::content_box, ControlId::size_box,
                                            ControlId::open_button, ControlId::size_box}));
}

TEST_F(App, EscapeClosesFromEveryControl) {
    for (int tabs = 0; tabs < 3; ++tabs) {
        ScriptedPlatform platform;
        Application app(platform);
        for (int i = 0; i < tabs; ++i) platform.press(Key::tab);
        platform.press(Key::escape);
        platform.click(ControlId::open_button);  // never reached
        EXPECT_EQ(app.run(fs::temp_directory_path() / "bigsub"), kExitNormal);
        EXPECT_FALSE(platform.window_exists());
        EXPECT_TRUE(platform.dialogs().empty()) << tabs;
        EXPECT_EQ(app.style_tags(), StyleTags{}) << tabs;
    }
}

TEST_F(App, EnterMakesANewLineOnlyInTheContentBox) {
    platform_.press(Key::enter);  // on the open button: clicks nothing
    platform_.press(Key::tab);
    platform_.type(ControlId::content_box, "a\rb");
    platform_.press(Key::tab);
    platform_.press(Key::enter);  // in the size box: no change
    run();
    EXPECT_TRUE(platform_.dialogs().empty());
    EXPECT_EQ(platform_.text_of(ControlId::content_box), "a\r\nb");
    EXPECT_EQ(platform_.text_of(ControlId::size_box), "30");
}

TEST_F(App, SettingABoxReachesItsBindingAndKeepsTheBytes) {
    platform_.then([this] {
        app_.window().set_box_content(ControlId::size_box, "40");
        EXPECT_EQ(app_.style_tags(), tags_for("40", "42"));
        // Bytes come back exactly, up to a zero byte.
        const std::string awkward = "a\rb\nc\xA1\r\n" + std::string(70000, 'x');
        app_.window().set_box_content(ControlId::content_box, awkward);
        EXPECT_EQ(app_.window().get_box_content(ControlId::content_box), awkward);
        app_.window().set_box_content(ControlId::content_box, std::string("a\0b", 3));
        EXPECT_EQ(app_.window().get_box_content(ControlId::content_box), "a");
    });
    run();
}

// The box's own notices while it is being set are marked so, and setting
// raises one change of its own once the content is in place.
TEST(WindowContent, SettingRaisesExactlyOneChange) {
    struct Recorder : EventSink {
        void raise(ControlId source, Event event) override {
            if (event == Event::content_changed) seen.push_back(window->is_being_set(source));
        }
        Window* window = nullptr;
        std::vector<bool> seen;  // per change: was the box being set?
    } recorder;
    ScriptedPlatform platform;
    Window window(platform, recorder);
    recorder.window = &window;
    ASSERT_TRUE(platform.create_window(recorder));
    for (const ControlId box : {ControlId::content_box, ControlId::size_box}) {
        recorder.seen.clear();
        window.set_box_content(box, "40");
        EXPECT_EQ(std::count(recorder.seen.begin(), recorder.seen.end(), false), 1);
        EXPECT_FALSE(recorder.seen.back());
    }
}

// What a key typed into the size box gives the box: the digits and "-"
// are typed, the editing and clipboard keys (which arrive as control
// characters) do their work, and every other character is refused.
TEST(InputRules, SizeBoxTakesDigitsMinusAndEditingKeysOnly) {
    struct Key {
        unsigned character;
        bool accepted;
        const char* what;
    };
    const Key keys[] = {
        {'0', true, "the first digit"},
        {'5', true, "a digit"},
        {'9', true, "the last digit"},
        {'-', true, "minus"},
        {'\b', true, "Backspace"},
        {'\t', true, "Tab"},
        {'\r', true, "Enter"},
        {0x03, true, "Ctrl+C"},
        {0x16, true, "Ctrl+V"},
        {0x18, true, "Ctrl+X"},
        {0x1A, true, "Ctrl+Z"},
        {0x1B, true, "Esc"},
        {0x1F, true, "the last control character"},
        {' ', false, "space"},
        {'/', false, "the character before 0"},
        {':', false, "the character after 9"},
        {'+', false, "plus"},
        {'.', false, "a decimal point"},
        {',', false, "a comma"},
        {'a', false, "a letter"},
        {'X', false, "a capital"},
        {0x7F, false, "DEL as a character"},
        {0xA3, false, "the lead byte of a full-width digit"},
        {0xB0, false, "a full-width digit's trail byte"},
        {0xFF, false, "the last byte"},
        {0xFF10, false, "a full-width digit as a character (U+FF10)"},
        {0x0660, false, "another script's digit (U+0660)"},
    };
    for (const Key& key : keys)
        EXPECT_EQ(size_box_accepts(key.character), key.accepted) << key.what;
}

}  // namespace
}  // namespace bigsub
