#pragma once

// A session's custom scale: the session UI option "custom_scale_percent", 5 to 1000 percent.

#include <core_result.h>
#include <session_id.h>
#include <task.h>
#include <ui_instance.h>

#include <optional>
#include <string>

namespace ui {

inline constexpr int kMinCustomScalePercent = 5;
inline constexpr int kMaxCustomScalePercent = 1000;
inline constexpr int kDefaultCustomScalePercent = 100;

int clampCustomScalePercent(int percent);
// An optional "+" or "-" and ASCII digits, nothing else; any other text (or none) gives 100.
// The result is clamped.
int parseCustomScalePercent(const std::optional<std::string>& text);
double percentToScale(int percent);

// The session's UI option "custom_scale_percent", parsed; 100 when the core cannot answer.
Task<int> getSessionCustomScalePercent(UiInstance& instance, bridge::SessionId sessionId);
Task<double> getSessionCustomScale(UiInstance& instance, bridge::SessionId sessionId);
// The same scale, or the core's failure for callers that report it.
Task<CoreResult<double>> readSessionCustomScale(UiInstance& instance, bridge::SessionId sessionId);

} // namespace ui
