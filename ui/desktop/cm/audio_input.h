#pragma once

// The microphone selector of the voice calls, as the cards use it: its two calls, a seam until
// the selector itself lands beside the session toolbar's voice menu. Unfilled, it lists no device
// and stores nothing; tests fill it with their devices.

#include <task.h>
#include <ui_instance.h>

#include <functional>
#include <string>
#include <vector>

namespace ui::cm {

struct AudioDevicesInfo
{
    std::vector<std::string> devices;
    std::string current;
};

struct AudioInput
{
    std::function<Task<AudioDevicesInfo>(bool isCm)> getDevicesInfo;
    std::function<Task<void>(std::string device, bool isCm)> setDevice;
};

// The instance's selector, made empty on first use.
AudioInput& audioInput(UiInstance& instance);

} // namespace ui::cm
