// Start-up and shutdown of the window program, and the delivery of events
// to the three bindings.
#pragma once

#include <filesystem>
#include <string_view>

#include "ui/platform.h"
#include "ui/window.h"

namespace bigsub {

inline constexpr int kExitNormal = 0;
inline constexpr int kExitNoWindow = -1;

// What the bindings and the exit routine call: the real operations, or
// counting stand-ins in tests.
struct Operations {
    void (*reset_style_tags)();
    bool (*rebuild_style_tags)(std::string_view box_text);
    void (*open_convert_save)(Window& window);
    void (*exit_routine)();
};

Operations program_operations() noexcept;

class Application final : public EventSink {
public:
    explicit Application(Platform& platform, Operations operations = program_operations())
        : platform_(platform), window_(platform, *this), operations_(operations) {}

    // The whole life of the program: makes the program's folder the current
    // directory, registers the exit routine, builds the window with events
    // suspended, raises its created event, shows it, delivers events until
    // it is gone, and shuts down. Gives the process's exit code.
    int run(const std::filesystem::path& program_file);

    // Events raised while the window is being built, or once shutdown has
    // begun, are dropped; so are an edit box's own change notices while the
    // program sets its content.
    void raise(ControlId source, Event event) override;

    Window& window() noexcept { return window_; }

private:
    void call(Operation operation);
    void run_exit_routine();

    Platform& platform_;
    Window window_;
    Operations operations_;
    int suspension_ = 0;
    void (*exit_routine_)() = nullptr;
};

}  // namespace bigsub
