#pragma once

// Calls from this window to another through the multi-window facility, as a pending result:
// the target's answer; null when it gives none (no such window, no handler, no reply); a failed
// result (`kWindowCallFailed`, the handler's error text) when its handler threw or refused.

#include "ui_instance.h"

#include <nlohmann/json.hpp>
#include <pending.h>

#include <string>

namespace ui {

inline constexpr const char* kWindowCallFailed = "WINDOW_CALL";

bridge::Pending<nlohmann::ordered_json> callWindow(UiInstance& instance, int target, const std::string& method,
                                                   const nlohmann::ordered_json& argument);

} // namespace ui
