#include "ui/open_dialog.h"

namespace bigsub {

std::vector<FileFilter> filter_pairs(std::string_view filter_text) {
    std::string_view text = as_text(filter_text);
    while (!text.empty() && (text.back() == ' ' || (text.back() >= '\t' && text.back() <= '\r'))) {
        text.remove_suffix(1);
    }
    ByteText closed(text);
    if (!closed.empty() && !closed.ends_with("||")) closed += "||";
    // The pieces between separators, in order.
    std::vector<std::string_view> pieces;
    const std::string_view all = closed;
    std::size_t start = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (static_cast<unsigned char>(all[i]) >= 0x80) {
            ++i;  // its partner, whatever it is, belongs to the character
        } else if (all[i] == '|') {
            pieces.push_back(all.substr(start, i - start));
            start = i + 1;
        }
    }
    std::vector<FileFilter> pairs;
    for (std::size_t i = 0; i < pieces.size() && !pieces[i].empty(); i += 2) {
        const std::string_view pattern = i + 1 < pieces.size() ? pieces[i + 1] : std::string_view();
        pairs.push_back({ByteText(pieces[i]), ByteText(pattern)});
    }
    return pairs;
}

FileDialogRequest file_dialog_request(const FileDialogSettings& settings) {
    FileDialogRequest request;
    request.save = settings.kind == 1;
    request.title = as_text(settings.title);
    request.filters = filter_pairs(settings.filter);
    request.start_filter =
        request.filters.empty() ? 0 : (settings.start_filter < 0 ? 0 : settings.start_filter) + 1;
    request.initial_file = left_bytes(settings.file_name, kMaxDialogFileName);
    request.initial_directory = as_text(settings.initial_directory);
    request.default_extension = as_text(settings.default_extension);
    request.file_must_exist = settings.file_must_exist;
    request.path_must_exist = settings.path_must_exist;
    request.prompt_to_overwrite = settings.prompt_to_overwrite;
    request.prompt_to_create = settings.prompt_to_create;
    request.keep_current_directory = settings.keep_current_directory;
    return request;
}

bool run_open_dialog(Platform& platform, FileDialogSettings& settings) {
    std::optional<ByteText> chosen = platform.run_file_dialog(file_dialog_request(settings));
    if (!chosen) return false;
    settings.file_name = bytes_to_text(*chosen);
    return true;
}

}  // namespace bigsub
