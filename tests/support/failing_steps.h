// The system's replace steps with one of them made to fail, and a hook that
// runs before each step, where a test acts as another program would.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "files/create_steps.h"
#include "files/replace_steps.h"

namespace bigsub::test_support {

enum class Step { create, write, keep_attributes, flush, check, name, rename, sync_folder };
inline constexpr Step kAllSteps[] = {Step::create, Step::write,      Step::keep_attributes,
                                     Step::flush,  Step::check,      Step::name,
                                     Step::rename, Step::sync_folder};

// Content given whole, for the replace that takes steps.
inline ContentSource whole(std::string bytes) {
    return [bytes = std::move(bytes)](const PieceSink& put) {
        put(bytes);
        return true;
    };
}

class FailingSteps final : public ReplaceSteps {
public:
    explicit FailingSteps(std::optional<Step> failing = std::nullopt,
                          std::chrono::milliseconds lock_wait = kLockWait)
        : real_(system_replace_steps(lock_wait)), failing_(failing) {}

    std::function<void(Step)> before;  // runs before each step is taken
    bool proc_mounted = true;          // false: as on a system without /proc
    // The write step fails only after this many writes went through.
    int writes_before_failing = 0;

    bool can_name_later() override { return proc_mounted && real_->can_name_later(); }
    std::string create_temporary(const FileOrigin& origin, bool unnamed) override {
        return take(Step::create, [&] { return real_->create_temporary(origin, unnamed); });
    }
    std::string write(std::string_view bytes) override {
        if (failing_ == Step::write && writes_ < writes_before_failing) {
            ++writes_;
            return real_->write(bytes);
        }
        return take(Step::write, [&] { return real_->write(bytes); });
    }
    std::string keep_attributes(const FileOrigin& origin) override {
        return take(Step::keep_attributes, [&] { return real_->keep_attributes(origin); });
    }
    std::string flush() override {
        return take(Step::flush, [&] { return real_->flush(); });
    }
    std::string name_temporary(const FileOrigin& origin) override {
        return take(Step::name, [&] { return real_->name_temporary(origin); });
    }
    std::string check_unchanged(const FileOrigin& origin, bool& changed) override {
        return take(Step::check, [&] { return real_->check_unchanged(origin, changed); });
    }
    std::string rename_over(const FileOrigin& origin) override {
        return take(Step::rename, [&] { return real_->rename_over(origin); });
    }
    std::string sync_folder(const FileOrigin& origin) override {
        return take(Step::sync_folder, [&] { return real_->sync_folder(origin); });
    }
    void discard(const FileOrigin& origin) override { real_->discard(origin); }

private:
    std::string take(Step step, const std::function<std::string()>& real) {
        if (before) before(step);
        if (failing_ == step) return "injected failure";
        return real();
    }

    std::unique_ptr<ReplaceSteps> real_;
    std::optional<Step> failing_;
    int writes_ = 0;
};

// The system's create steps with one of them made to fail, and a hook that
// runs before each step, where a test acts as another program would.
enum class CreateStep { look, create, write, flush, name, sync_folder };
inline constexpr CreateStep kAllCreateSteps[] = {CreateStep::look,  CreateStep::create,
                                                 CreateStep::write, CreateStep::flush,
                                                 CreateStep::name,  CreateStep::sync_folder};

class FailingCreateSteps final : public CreateSteps {
public:
    FailingCreateSteps(const FileOrigin& origin, std::string_view name,
                       std::optional<CreateStep> failing = std::nullopt)
        : real_(system_create_steps(origin, name)), failing_(failing) {}

    std::function<void(CreateStep)> before;

    std::optional<std::string> name_taken(bool& regular) override {
        if (before) before(CreateStep::look);
        if (failing_ == CreateStep::look) return "injected failure";
        return real_->name_taken(regular);
    }
    std::string create_temporary() override {
        return take(CreateStep::create, [&] { return real_->create_temporary(); });
    }
    std::string write(std::string_view bytes) override {
        return take(CreateStep::write, [&] { return real_->write(bytes); });
    }
    std::string flush() override {
        return take(CreateStep::flush, [&] { return real_->flush(); });
    }
    std::string give_name(bool& taken) override {
        return take(CreateStep::name, [&] { return real_->give_name(taken); });
    }
    std::string sync_folder() override {
        return take(CreateStep::sync_folder, [&] { return real_->sync_folder(); });
    }
    void discard() override { real_->discard(); }

private:
    std::string take(CreateStep step, const std::function<std::string()>& real) {
        if (before) before(step);
        if (failing_ == step) return "injected failure";
        return real();
    }

    std::unique_ptr<CreateSteps> real_;
    std::optional<CreateStep> failing_;
};

}  // namespace bigsub::test_support
