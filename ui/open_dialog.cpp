#include "ui/open_dialog.h"

namespace bigsub {

ByteBuffer filter_list(std::string_view filter_text) {
    std::string_view text = as_text(filter_text);
    while (!text.empty() && (text.back() == ' ' || (text.back() >= '\t' && text.back() <= '\r'))) {
        text.remove_suffix(1);
    }
    ByteBuffer list(text);
    if (!list.empty() && !list.ends_with("||")) list += "||";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (static_cast<unsigned char>(list[i]) >= 0x80) {
            ++i;  // its partner, whatever it is, belongs to the character
        } else if (list[i] == '|') {
            list[i] = '\0';
        }
    }
    return list;
}

std::vector<FileFilter> filter_pairs(std::string_view list) {
    std::vector<FileFilter> pairs;
    const auto next = [&list]() {
        const std::size_t end = list.find('\0');
        const std::string_view piece = list.substr(0, end);
        list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
        return ByteText(piece);
    };
    while (!list.empty()) {
        ByteText description = next();
        if (description.empty()) break;
        pairs.push_back({std::move(description), next()});
    }
    return pairs;
}

FileDialogRequest file_dialog_request(const FileDialogSettings& settings) {
    FileDialogRequest request;
    request.save = settings.kind == 1;
    request.title = as_text(settings.title);
    request.filter_list = filter_list(settings.filter);
    request.filters = filter_pairs(request.filter_list);
    request.start_filter = request.filter_list.empty()
                               ? 0
                               : (settings.start_filter < 0 ? 0 : settings.start_filter) + 1;
    request.initial_file = left_bytes(settings.file_name, kMaxDialogFileName);
    request.initial_directory = as_text(settings.initial_directory);
    request.default_extension = as_text(settings.default_extension);
    request.hide_read_only = true;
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
