#include "core/forms/forms.h"

#include <string>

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

std::size_t write_braces_form(const FormInput& input, const PieceSink& put) {
    const Inserts& inserts = input.inserts;
    return braces_pass(input.text, input.ends, input.codec,
                       {inserts.style, inserts.promo,
                        inserts.captions_on ? &inserts.captions : nullptr, inserts.room},
                       put);
}

}  // namespace bigsub
