// The whole job of one click on 按钮1: pick a file, show it, convert it,
// confirm the count, and on Yes overwrite the file.
#pragma once

#include "ui/window.h"

namespace bigsub {

// Runs to its end: returns when its last message box is closed.
void open_convert_save(Window& window);

}  // namespace bigsub
