#pragma once

// Calls from this window to another through the multi-window facility, as a pending result:
// the target's answer, or null when it gives none (no such window, no handler, no reply).

#include <ui_instance.h>

#include <nlohmann/json.hpp>
#include <pending.h>

#include <string>

namespace ui {

bridge::Pending<nlohmann::ordered_json> callWindow(UiInstance& instance, int target, const std::string& method,
                                                   const nlohmann::ordered_json& argument);

} // namespace ui
