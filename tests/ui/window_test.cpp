#include "ui/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/scripted/scripted_platform.h"

namespace bigsub {
namespace {

using scripted::ScriptedPlatform;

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

}  // namespace
}  // namespace bigsub
