// The whole job of one click on the open button: pick a file, show it,
// convert it, confirm the count, and on Yes overwrite the file.
#pragma once

#include "core/style_tags.h"
#include "ui/window.h"

namespace bigsub {

// Converts with `tags`. Runs to its end: returns when its last message box
// is closed.
void open_convert_save(Window& window, const StyleTags& tags);

// The same job for a file chosen outside the dialog (given to the program
// by the shell, or dropped onto the window), from the read on: as though the
// dialog had returned `path`, which the dialog then starts on.
void convert_save_file(Window& window, const StyleTags& tags, ByteText path);

}  // namespace bigsub
