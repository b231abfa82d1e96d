#include "app/application.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/style/style_tags.h"
#include "platform/scripted/scripted_platform.h"
#include "tests/support/window_scenarios.h"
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

// The window scenarios on the platform held in memory: the person's actions
// are queued in its script and played by its event loop.
class ScriptedDriver final : public test_support::WindowDriver {
public:
    std::string cannot(test_support::Capability what) const override {
        switch (what) {
            case test_support::Capability::shown_text:
                return "the scripted platform keeps a box's bytes and shows nothing";
            case test_support::Capability::filling:
                return "the scripted platform sets a box at once: there is no fill to answer "
                       "during";
            case test_support::Capability::caret_at_start:
                return "the scripted platform has no caret: typing and Backspace act at the end";
        }
        return {};
    }

    void press(test_support::Keystroke key) override {
        switch (key) {
            case test_support::Keystroke::tab:
                return platform_->press(Key::tab);
            case test_support::Keystroke::shift_tab:
                return platform_->press(Key::tab, true);
            case test_support::Keystroke::escape:
                return platform_->press(Key::escape);
            case test_support::Keystroke::enter:
                return platform_->press(Key::enter);
        }
    }
    void type(ControlId box, std::string_view characters) override {
        for (const char c : characters) {
            if (c == '\b') {
                platform_->backspace(box);
            } else {
                platform_->type(box, std::string(1, c));
            }
        }
    }
    void paste(ControlId box, std::string_view text) override { platform_->paste(box, text); }
    void delete_first(ControlId) override { ADD_FAILURE() << "no caret to put at the start"; }
    void click(ControlId button) override { platform_->click(button); }
    void drop(const std::string& path) override {
        platform_->then([this, path] { platform_->events()->file_dropped(path); });
    }
    void then(std::function<void()> look) override { platform_->then(std::move(look)); }

    std::string shown_text(ControlId) override {
        ADD_FAILURE() << "the scripted platform shows nothing";
        return {};
    }
    ControlId focused() override { return platform_->focus(); }
    bool window_open() override { return platform_->window_exists(); }
    // Only the fill looks at these, and it is skipped here.
    bool can_undo(ControlId) override {
        ADD_FAILURE() << "the scripted platform keeps no undo";
        return false;
    }
    bool scrolled_to_top(ControlId) override {
        ADD_FAILURE() << "the scripted platform does not scroll";
        return true;
    }

private:
    int play(const std::function<void()>& script) override {
        app_.reset();
        platform_ = std::make_unique<ScriptedPlatform>();
        app_.emplace(*platform_);
        for (test_support::ModalAnswer& answer : answers_) {
            if (answer.dialog) {
                platform_->answer_dialog(std::move(answer.file));
            } else {
                platform_->answer_message(answer.button);
            }
        }
        answers_.clear();
        open_after_script_ = false;
        script();
        // Played only when the window is still open after the script.
        platform_->then([this] { open_after_script_ = platform_->window_exists(); });
        const int code = app_->run(fs::temp_directory_path() / "bigsub");
        // A box stands inside one step of the loop: nothing else reaches the
        // window meanwhile.
        for (const ScriptedPlatform::Message& message : platform_->messages())
            boxes_.push_back({message.caption, message.text, message.buttons, false});
        for (const FileDialogRequest& request : platform_->dialogs())
            dialogs_.push_back(request.initial_file);
        return code;
    }
    Platform& platform() override { return *platform_; }
    Application& app() override { return *app_; }

    std::unique_ptr<ScriptedPlatform> platform_ = std::make_unique<ScriptedPlatform>();
    std::optional<Application> app_;
};

class ScriptedWindow : public ::testing::TestWithParam<test_support::WindowScenario> {};

TEST_P(ScriptedWindow, Plays) {
    ScriptedDriver driver;
    GetParam().play(driver);
}

INSTANTIATE_TEST_SUITE_P(Scripted, ScriptedWindow,
                         ::testing::ValuesIn(test_support::window_scenarios().begin(),
                                             test_support::window_scenarios().end()),
                         test_support::scenario_name);

}  // namespace
}  // namespace bigsub
