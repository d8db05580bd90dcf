#pragma once

// The virtual mouse and joystick of a session: two flags and a scale, owned by the session's
// FfiModel. This platform shows no virtual mouse, so nothing reads or changes them.

#include <rx.h>

namespace ui {

class FfiModel;

struct VirtualMouseMode
{
    explicit VirtualMouseMode(FfiModel& model)
        : model(model)
    {}

    FfiModel& model;
    Rx<bool> showVirtualMouse{false};
    Rx<bool> showVirtualJoystick{false};
    Rx<double> virtualMouseScale{1.0};
};

} // namespace ui
