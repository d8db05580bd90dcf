#pragma once

// Window helpers that start-up calls: the window rebuild (the overlay positions of session
// windows are DraggablePositions, ui/common/widgets/overlay). The toolbar panel's side of
// the main window, whose presses window 0 passes on, is ToolbarPanelWindow (ui/desktop/toolbar).
// The window services themselves are in ui/windows.

#include <startup_trace.h>
#include <toolbar_panel_window.h>
#include <ui_instance.h>
#include <window_helpers.h>
#include <window_kind.h>
#include <window_manager.h>
#include <window_names.h>
#include <window_position.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace ui {

// Rebuilds this window's root view; all windows: this one, then "rebuild" to every sub-window.
void reloadCurrentWindow(UiInstance& instance);
void reloadAllWindows(UiInstance& instance);

} // namespace ui
