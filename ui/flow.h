// The whole job of one click on the open button: pick a file, show it,
// convert it, confirm the count, and on Yes write what the form writes.
#pragma once

#include "core/forms/file_conversion.h"
#include "core/style/style_tags.h"
#include "ui/window.h"

namespace bigsub {

// Converts into `form` with the font size `tags` were built from, through
// the file conversion bigsub-cli uses. Runs to its end: returns when its
// last message box is closed. A form that replaces the file overwrites it;
// a form written beside it (ass: NAME.ass) writes that file, in the folder
// opened for the read, replacing one there only when BigSub wrote it.
// Running out of memory fails this file, with a message.
void open_convert_save(Window& window, const StyleTags& tags, Form form = Form::braces);

// The same job for a file chosen outside the dialog (given to the program
// by the shell, or dropped onto the window), from the read on: as though the
// dialog had returned `path`, which the dialog then starts on.
void convert_save_file(Window& window, const StyleTags& tags, ByteText path,
                       Form form = Form::braces);

}  // namespace bigsub
