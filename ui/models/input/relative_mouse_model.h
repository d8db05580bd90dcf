#pragma once

// Relative mouse mode of a session, as far as the keyboard and pointer paths consult it. The
// mode itself (pointer lock, deltas) is not built yet: it is never on, so it consumes nothing.

#include "key_event.h"
#include "pointer_event.h"

#include <rx.h>

#include <nlohmann/json.hpp>

namespace ui {

class RelativeMouseModel
{
public:
    explicit RelativeMouseModel(Rx<bool>& enabled)
        : enabled(enabled)
    {}

    // Shared with the input model's relativeMouseModeEnabled.
    Rx<bool>& enabled;

    // The exit short-cut; true when it consumed the event.
    bool handleKeyEvent(const KeyEvent&, bool /*alt*/, bool /*command*/, bool /*ctrl*/) { return false; }
    void onEnterOrLeaveImage(bool /*enter*/) {}
    // True when the mode took the move.
    bool handleRelativeMouseMove(QPointF /*localPosition*/) { return false; }
    void sendRelativeMouseButton(const nlohmann::ordered_json& /*event*/) {}
    void updatePointerRegionTopLeftGlobal(const PointerEvent& /*event*/) {}
};

} // namespace ui
