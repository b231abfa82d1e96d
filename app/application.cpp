#include "app/application.h"

#include <system_error>
#include <utility>

#include "ui/flow.h"
#include "ui/messages.h"

namespace bigsub {

int Application::run(const std::filesystem::path& program_file) {
    return run(program_file, ByteText());
}

int Application::run(const std::filesystem::path& program_file, const ByteText& file_to_open) {
    StartOptions start;
    start.file = file_to_open;
    return run(program_file, start);
}

int Application::run(const std::filesystem::path& program_file, const StartOptions& start) {
    form_ = start.form;
    // Relative paths then mean the same whatever folder started us.
    std::error_code ignored;
    std::filesystem::current_path(program_file.parent_path(), ignored);
    exit_routine_pending_ = true;

    ++suspension_;
    if (!platform_.create_window(*this)) {
        show_message(platform_, kWindowNotCreated, MessageIcon::error);
        exit_routine_pending_ = false;  // nothing was set up for it to release
        return kExitNoWindow;
    }
    platform_.show_controls();
    --suspension_;
    raise(ControlId::window, Event::created);
    // As though typed into the box: its change rebuilds the tags.
    if (start.size) window_.set_box_content(ControlId::size_box, *start.size);
    platform_.show_window();
    if (!start.file.empty()) file_dropped(start.file);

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

void Application::file_dropped(std::string_view path) {
    if (suspension_ > 0 || path.empty()) return;
    convert_save_file(window_, style_tags_, ByteText(path), form_);
}

void Application::call(Operation operation) {
    switch (operation) {
        case Operation::reset_style_tags:
            reset_style_tags();
            break;
        case Operation::rebuild_style_tags:
            rebuild_style_tags();
            break;
        case Operation::open_convert_save:
            open_convert_save(window_, style_tags_, form_);
            break;
    }
}

void Application::reset_style_tags() {
    style_tags_ = default_style_tags();
}

// A refused text leaves both tags as they were.
void Application::rebuild_style_tags() {
    if (auto rebuilt = style_tags_for(window_.get_box_content(ControlId::size_box))) {
        style_tags_ = std::move(*rebuilt);
    }
}

void Application::run_exit_routine() {
    if (!exit_routine_pending_) return;
    exit_routine_pending_ = false;
    style_tags_ = StyleTags{};
}

}  // namespace bigsub
