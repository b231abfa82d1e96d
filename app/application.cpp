#include "app/application.h"

#include <system_error>

#include "core/style_tags.h"
#include "ui/flow.h"
#include "ui/messages.h"

namespace bigsub {

Operations program_operations() noexcept {
    return {reset_style_tags, rebuild_style_tags, open_convert_save, release_style_tags};
}

int Application::run(const std::filesystem::path& program_file) {
    // Relative paths then mean the same whatever folder started us.
    std::error_code ignored;
    std::filesystem::current_path(program_file.parent_path(), ignored);
    exit_routine_ = operations_.exit_routine;

    ++suspension_;
    if (!platform_.create_window(*this)) {
        show_message(platform_, kWindowNotCreated, kMessageOk | kMessageIconError);
        exit_routine_ = nullptr;  // nothing was set up for it to release
        return kExitNoWindow;
    }
    platform_.show_controls();
    --suspension_;
    raise(ControlId::window, Event::created);
    platform_.show_window();

    platform_.run_event_loop();

    ++suspension_;  // never lowered again: nothing is delivered from here on
    run_exit_routine();
    return kExitNormal;
}

void Application::raise(ControlId source, Event event) {
    if (suspension_ > 0) return;
    if (event == Event::content_changed && window_.is_being_set(source)) return;
    for (const EventBinding& binding : kEventBindings) {
        if (binding.source == source && binding.event == event) call(binding.operation);
    }
}

void Application::call(Operation operation) {
    switch (operation) {
        case Operation::reset_style_tags:
            operations_.reset_style_tags();
            break;
        case Operation::rebuild_style_tags:
            operations_.rebuild_style_tags(window_.get_box_content(ControlId::edit_box2));
            break;
        case Operation::open_convert_save:
            operations_.open_convert_save(window_);
            break;
    }
}

void Application::run_exit_routine() {
    if (exit_routine_ == nullptr) return;
    void (*routine)() = exit_routine_;
    exit_routine_ = nullptr;
    routine();
}

}  // namespace bigsub
