#pragma once

// Whether this computer's microphone is on for the voice call: one flag per window, shared by
// every dock panel of it; the window's fit switches it off once no controller is left.

#include <rx.h>
#include <ui_instance.h>

namespace ui::cm {

struct HostMic
{
    Rx<bool> on{false};
};

inline Rx<bool>& hostMicOn(UiInstance& instance)
{
    return instance.registry().permanent<HostMic>().on;
}

} // namespace ui::cm
