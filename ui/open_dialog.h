// The open dialog (通用对话框1): its settings turned into a request for the
// system's dialog, and the dialog step of the open-convert-save flow.
#pragma once

#include <string_view>
#include <vector>

#include "core/text/byte_text.h"
#include "ui/platform.h"
#include "ui/window_model.h"

namespace bigsub {

// The longest initial file name the dialog takes: a field of 260 bytes
// with its terminating zero.
inline constexpr int kMaxDialogFileName = 259;

// The (description, pattern) pairs of a filter text such as
// "srt字幕文件|*.srt": trailing white space removed, "||" appended unless the
// text is empty or ends in it, then the text split at every "|" that is not
// the second byte of a two-byte character, into pairs up to the first empty
// description.
std::vector<FileFilter> filter_pairs(std::string_view filter_text);

FileDialogRequest file_dialog_request(const FileDialogSettings& settings);

// Runs the dialog. On OK the component's file name becomes the chosen path
// and the result is true; on Cancel or failure nothing changes.
bool run_open_dialog(Platform& platform, FileDialogSettings& settings);

}  // namespace bigsub
