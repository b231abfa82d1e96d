#include "core/forms/forms.h"

#include <string>

#include "core/text/ascii.h"

namespace bigsub {

const FormEntry& form_entry(Form form) noexcept {
    for (const FormEntry& entry : kForms) {
        if (entry.form == form) return entry;
    }
    return kForms[0];
}

std::optional<Form> form_named(std::string_view name) noexcept {
    for (const FormEntry& entry : kForms) {
        if (entry.name == name) return entry.form;
    }
    return std::nullopt;
}

std::string form_names(std::string_view last_separator) {
    std::string names;
    for (std::size_t i = 0; i < kForms.size(); ++i) {
        if (i > 0) names += i + 1 == kForms.size() ? last_separator : ", ";
        names += kForms[i].name;
    }
    return names;
}

std::string side_path(std::string_view path, const FormEntry& form) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.find_last_of("/\\");
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash) &&
        ascii::equals_ignoring_case(path.substr(dot), ".srt")) {
        path = path.substr(0, dot);
    }
    return std::string(path) + std::string(form.side_extension);
}

}  // namespace bigsub
