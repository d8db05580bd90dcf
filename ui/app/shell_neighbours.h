#pragma once

// Window helpers that start-up calls: the window rebuild, and those whose full behaviour arrives
// with their own work (the overlay positions of session windows).
// The window services themselves are in ui/windows.

#include <startup_trace.h>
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

// The floating toolbar panel's handler of the panel actions window 0 passes on. Until the
// toolbar's work lands it records each action text and answers nothing.
class ToolbarPanelWindow
{
public:
    static ToolbarPanelWindow& of(UiInstance& instance);
    Task<std::optional<nlohmann::ordered_json>> onPanelCall(std::string text);

    std::vector<std::string> calls;
};

// The stored positions of session overlays; nothing stored yet.
struct DraggablePositions
{
    static void load(UiInstance& instance);
};

} // namespace ui
