#include "ui/window_model.h"

#include <cassert>

namespace bigsub {

const ControlSpec& control_spec(ControlId id) {
    for (const ControlSpec& spec : kControls) {
        if (spec.id == id) return spec;
    }
    assert(false && "the window itself has no control description");
    return kControls.front();
}

}  // namespace bigsub
