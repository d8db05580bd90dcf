#pragma once

// The microphone choice of a voice call: the core's sound inputs, with the loopback of the
// computer's own sound first when the core can capture it, and the stored choice. It keeps
// nothing: every call asks the core again, so a menu rebuilt on opening follows the devices.
// isCm picks the side: true for the connection manager's, false for the controlling client's.

#include <task.h>
#include <ui_instance.h>

#include <string>
#include <vector>

namespace ui {

struct AudioDevicesInfo
{
    std::vector<std::string> devices;
    // The stored device, or the default entry when none is stored.
    std::string current;
};

namespace AudioInput {

// translate("System Sound") when the core captures loopback, else "": the entry stored as "".
std::string getDefault(UiInstance& instance);
// The stored device as the core keeps it ("" for the default); a failed read is logged and gives "".
Task<std::string> getAudioInput(UiInstance& instance, bool isCm);
// The stored device when not empty, else the default entry.
Task<std::string> getValue(UiInstance& instance, bool isCm);
// A failed read of the devices is logged and gives none.
Task<AudioDevicesInfo> getDevicesInfo(UiInstance& instance, bool isCm);
// Stores "" for the default entry, else the name; a failure is logged.
Task<void> setDevice(UiInstance& instance, std::string device, bool isCm);

} // namespace AudioInput
} // namespace ui
