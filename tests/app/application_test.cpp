#include "app/application.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/style_tags.h"
#include "platform/scripted/scripted_platform.h"
#include "tests/support/counting_operations.h"
#include "ui/messages.h"

namespace bigsub {
namespace {

namespace fs = std::filesystem;

using test_support::calls;
using test_support::counting_operations;

class App : public ::testing::Test {
protected:
    void SetUp() override {
        calls = {};
        before_ = fs::current_path();
    }
    void TearDown() override { fs::current_path(before_); }

    int run() { return app_.run(fs::temp_directory_path() / "bigsub"); }

    ScriptedPlatform platform_;
    Application app_{platform_, counting_operations(nullptr)};
    fs::path before_;
};

TEST_F(App, StartsWithTheDefaultsAndNoRebuild) {
    platform_.then([this] {
        // Running: the window is shown with the focus on 按钮1.
        EXPECT_TRUE(platform_.window_shown());
        EXPECT_TRUE(platform_.controls_shown());
        EXPECT_EQ(platform_.focus(), ControlId::button1);
        EXPECT_EQ(calls.reset, 1);
        EXPECT_EQ(style_tag(), kStyleTagDefault);
        EXPECT_EQ(promo_tag(), kPromoTagDefault);
        EXPECT_EQ(calls.exit_routine, 0);
    });
    EXPECT_EQ(run(), kExitNormal);
    // The scripted edit boxes reported their initial texts while being
    // built; those reports were dropped.
    EXPECT_TRUE(calls.rebuilds.empty());
    EXPECT_EQ(calls.reset, 1);
    EXPECT_EQ(calls.exit_routine, 1);
    EXPECT_EQ(style_tag(), "");  // released
    // The program's own folder, however the system spells the temp folder.
    EXPECT_EQ(fs::current_path(), (fs::temp_directory_path() / "bigsub").parent_path());
    EXPECT_EQ(
        platform_.created(),
        (std::vector<ControlId>{ControlId::button1, ControlId::common_dialog1, ControlId::edit_box1,
                                ControlId::edit_box2, ControlId::label1, ControlId::label2}));
    EXPECT_EQ(platform_.text_of(ControlId::edit_box2), "30");
    EXPECT_EQ(platform_.text_of(ControlId::button1),
              "\xB4\xF2\xBF\xAAsrt\xD7\xD6\xC4\xBB\xCE\xC4\xBC\xFE");
}

TEST_F(App, NothingIsDeliveredOnceShutdownHasBegun) {
    EXPECT_EQ(run(), kExitNormal);
    platform_.events()->raise(ControlId::button1, Event::clicked);
    platform_.events()->raise(ControlId::edit_box2, Event::content_changed);
    platform_.events()->raise(ControlId::window, Event::created);
    EXPECT_EQ(calls.clicks, 0);
    EXPECT_TRUE(calls.rebuilds.empty());
    EXPECT_EQ(calls.reset, 1);
    EXPECT_EQ(calls.exit_routine, 1);
}

TEST_F(App, WindowThatCannotBeCreatedEndsWithAnErrorBox) {
    platform_.fail_window_creation();
    EXPECT_EQ(run(), kExitNoWindow);
    ASSERT_EQ(platform_.messages().size(), 1u);
    EXPECT_EQ(platform_.messages()[0].text, kWindowNotCreated);
    EXPECT_EQ(platform_.messages()[0].caption, kDefaultCaption);
    EXPECT_EQ(calls.reset, 0);
    EXPECT_EQ(calls.exit_routine, 0);
}

TEST_F(App, SizeBoxFilterAndRebuilds) {
    platform_.type(ControlId::edit_box2, "a");  // refused: no change, no event
    platform_.type(ControlId::edit_box2, "5");
    platform_.type(ControlId::edit_box2, "-");
    platform_.backspace(ControlId::edit_box2);
    platform_.paste(ControlId::edit_box2, "abc");  // pasting is not filtered
    platform_.then([this] { EXPECT_EQ(platform_.text_of(ControlId::edit_box2), "305abc"); });
    run();
    EXPECT_EQ(calls.rebuilds, (std::vector<std::string>{"305", "305-", "305", "305abc"}));
}

TEST_F(App, TagsFollowTheLastAcceptedText) {
    platform_.backspace(ControlId::edit_box2);
    platform_.backspace(ControlId::edit_box2);
    platform_.type(ControlId::edit_box2, "35");
    platform_.backspace(ControlId::edit_box2);
    platform_.backspace(ControlId::edit_box2);
    platform_.type(ControlId::edit_box2, "1");
    platform_.then([] {
        EXPECT_EQ(style_tag(), std::string(kStyleTagStem) + "3}");
        EXPECT_EQ(promo_tag(), std::string(kPromoTagStem) + "5}");
    });
    run();
    EXPECT_EQ(calls.rebuilds.size(), 7u);  // one per change, refused ones included
}

TEST_F(App, TabAndShiftTabWalkTheFocusOrder) {
    std::vector<ControlId> seen;
    const auto look = [&] { platform_.then([&] { seen.push_back(platform_.focus()); }); };
    for (int i = 0; i < 3; ++i) {
        platform_.press(Key::tab);
        look();
    }
    platform_.press(Key::tab, true);
    look();
    run();
    EXPECT_EQ(seen, (std::vector<ControlId>{ControlId::edit_box1, ControlId::edit_box2,
                                            ControlId::button1, ControlId::edit_box2}));
}

TEST_F(App, EscapeClosesFromEveryControl) {
    for (int tabs = 0; tabs < 3; ++tabs) {
        calls = {};
        ScriptedPlatform platform;
        Application app(platform, counting_operations(nullptr));
        for (int i = 0; i < tabs; ++i) platform.press(Key::tab);
        platform.press(Key::escape);
        platform.click(ControlId::button1);  // never reached
        EXPECT_EQ(app.run(fs::temp_directory_path() / "bigsub"), kExitNormal);
        EXPECT_FALSE(platform.window_exists());
        EXPECT_EQ(calls.clicks, 0) << tabs;
        EXPECT_EQ(calls.exit_routine, 1) << tabs;
    }
}

TEST_F(App, EnterMakesANewLineOnlyInTheContentBox) {
    platform_.press(Key::enter);  // on 按钮1: clicks nothing
    platform_.press(Key::tab);
    platform_.type(ControlId::edit_box1, "a\rb");
    platform_.press(Key::tab);
    platform_.press(Key::enter);  // in 编辑框2: no change
    run();
    EXPECT_EQ(calls.clicks, 0);
    EXPECT_EQ(platform_.text_of(ControlId::edit_box1), "a\r\nb");
    EXPECT_EQ(platform_.text_of(ControlId::edit_box2), "30");
    EXPECT_TRUE(calls.rebuilds.empty());
}

TEST_F(App, SettingABoxRaisesExactlyOneChange) {
    platform_.then([this] {
        app_.window().set_box_content(ControlId::edit_box2, "40");
        EXPECT_EQ(calls.rebuilds, std::vector<std::string>{"40"});
        // Bytes come back exactly, up to a zero byte.
        const std::string awkward = "a\rb\nc\xA1\r\n" + std::string(70000, 'x');
        app_.window().set_box_content(ControlId::edit_box1, awkward);
        EXPECT_EQ(app_.window().get_box_content(ControlId::edit_box1), awkward);
        app_.window().set_box_content(ControlId::edit_box1, std::string("a\0b", 3));
        EXPECT_EQ(app_.window().get_box_content(ControlId::edit_box1), "a");
    });
    run();
    EXPECT_EQ(calls.rebuilds.size(), 1u);
}

TEST(InputRules, SizeBoxAcceptsDigitsMinusAndControlCharacters) {
    for (unsigned c = 0; c < 256; ++c) {
        const bool expected = c < 32 || (c >= '0' && c <= '9') || c == '-';
        EXPECT_EQ(size_box_accepts(c), expected) << c;
    }
}

}  // namespace
}  // namespace bigsub
