// One line on a terminal, rewritten in place, once a run has taken a while.
#pragma once

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/messages.h"

namespace bigsub {

class Progress {
public:
    Progress(std::ostream& err, bool terminal) : err_(err), terminal_(terminal) {}

    void show(std::size_t done, std::size_t total, std::string_view name) {
        if (!terminal_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - start_ < std::chrono::seconds(1) ||
            now - last_ < std::chrono::milliseconds(100)) {
            return;
        }
        last_ = now;
        std::string text = shown(name);
        constexpr std::size_t kWidth = 60;
        if (text.size() > kWidth) text = "..." + text.substr(text.size() - kWidth);
        err_ << "\r[" << done << '/' << total << "] " << text << "\x1b[K";
        err_.flush();
        visible_ = true;
    }

    void clear() {
        if (!visible_) return;
        err_ << "\r\x1b[K";
        visible_ = false;
    }

private:
    std::ostream& err_;
    bool terminal_;
    bool visible_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace bigsub
