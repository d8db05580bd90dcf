#pragma once

// The floating toolbar panel's window: how its launch argument is recognised, and its start-up.

#include <cstdint>
#include <string_view>

namespace ui {

class UiInstance;

inline constexpr std::int64_t kPanelPaintWaitMs = 300;

// True only for a JSON map whose "toolbarPanel" is true; a text that does not decode is not one.
bool isToolbarPanelArgument(std::string_view text);

// Runs the panel in this instance, which has no core binding: it draws each "state" the main
// window sends (answering once the new state was painted, or after 300 ms without a paint),
// sends the presses to window 0 as "varno_toolbar_panel", and reports ready there.
void runToolbarPanel(UiInstance& instance);

} // namespace ui
