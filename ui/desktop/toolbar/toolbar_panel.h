#pragma once

// The floating toolbar panel's window: how its launch argument is recognised, and its start-up.

#include <string_view>

namespace ui {

class UiInstance;

// True only for a JSON map whose "toolbarPanel" is true; a text that does not decode is not one.
bool isToolbarPanelArgument(std::string_view text);

// Runs the panel window in this instance and tells window 0 it is ready. Its own root view and
// method handler come with the toolbar's work; here it shows a placeholder.
void runToolbarPanel(UiInstance& instance);

} // namespace ui
