#pragma once

// A session's custom scale: the session UI option "custom_scale_percent", 5 to 1000 percent.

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

} // namespace ui
