// Start-up and shutdown of the window program, the delivery of events to the
// three bindings, and the style tags the window converts with.
#pragma once

#include <filesystem>

#include "app/command_line.h"
#include "core/style/style_tags.h"
#include "ui/platform.h"
#include "ui/window.h"

namespace bigsub {

inline constexpr int kExitNormal = 0;
inline constexpr int kExitNoWindow = -1;

class Application final : public EventSink {
public:
    explicit Application(Platform& platform) : platform_(platform), window_(platform, *this) {}

    // The whole life of the program: makes the program's folder the current
    // directory, registers the release of the tags as the exit routine, builds the window with
    // events suspended, raises its created event, shows it, delivers events until it is gone, and
    // shuts down. Gives the process's exit code.
    int run(const std::filesystem::path& program_file);
    // The same, for a program started with a file (from the shell: "Open
    // with", a file dropped onto the program's icon): once the window is
    // shown, the flow runs on `file_to_open` from the read on, skipping the
    // dialog. The path must be absolute, since by then the current directory
    // is the program's folder. An empty path is no file.
    int run(const std::filesystem::path& program_file, const ByteText& file_to_open);
    // The same, started from a command line: the size box starts with its
    // size, if any, and every conversion writes its form.
    int run(const std::filesystem::path& program_file, const StartOptions& start);

    // Events raised while the window is being built, or once shutdown has
    // begun, are dropped; so are an edit box's own change notices while the
    // program sets its content.
    void raise(ControlId source, Event event) override;
    // A dropped file runs the flow on it, as a file given at start does.
    void file_dropped(std::string_view path) override;

    Window& window() noexcept { return window_; }

    // Empty until the window's created event, the defaults from then on,
    // rebuilt by every accepted text of the size box, empty again at exit.
    const StyleTags& style_tags() const noexcept { return style_tags_; }

private:
    void call(Operation operation);
    void reset_style_tags();
    void rebuild_style_tags();
    void run_exit_routine();

    Platform& platform_;
    Window window_;
    StyleTags style_tags_;
    Form form_ = Form::braces;
    int suspension_ = 0;
    // The exit routine's slot: filled at start-up, emptied when the routine
    // (releasing the tags) has run, so it runs at most once.
    bool exit_routine_pending_ = false;
};

}  // namespace bigsub
