#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "core/style_tags.h"

namespace bigsub::test_support {

// What the window asked of the program, for tests that check start-up,
// the font-size box and shutdown against a real backend or the scripted one.
struct OperationCalls {
    int reset = 0;
    std::vector<std::string> rebuilds;
    int clicks = 0;
    int exit_routine = 0;
};

inline OperationCalls calls;
inline void (*click_action)(Window&) = nullptr;

// Stand-ins that count each call and still do the real work; a click runs
// `on_click` (nothing when it is null). A fixture resets `calls` per test.
inline Operations counting_operations(void (*on_click)(Window&)) {
    click_action = on_click;
    return {
        [] {
            ++calls.reset;
            reset_style_tags();
        },
        [](std::string_view text) {
            calls.rebuilds.emplace_back(text);
            return rebuild_style_tags(text);
        },
        [](Window& window) {
            ++calls.clicks;
            if (click_action != nullptr) click_action(window);
        },
        [] {
            ++calls.exit_routine;
            release_style_tags();
        },
    };
}

}  // namespace bigsub::test_support
