#include "ui/window_model.h"

#include <cassert>

namespace bigsub {

const ControlSettings& control_settings(ControlId id) {
    for (const ControlSettings& settings : kControls) {
        if (settings.id == id) return settings;
    }
    assert(false && "the window itself has no control settings");
    return kControls.front();
}

}  // namespace bigsub
