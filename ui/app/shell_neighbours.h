#pragma once

// Window helpers that start-up calls and whose full behaviour arrives with their own work: the
// update check, the window theme, the unified title bar, window names, active windows, window
// positions, links, the overlay positions of session windows.

#include <startup_trace.h>
#include <ui_instance.h>
#include <window_kind.h>
#include <window_manager.h>
#include <window_names.h>
#include <window_position.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace ui {

// Nothing yet: the update check, the host window theme and the unified title bar.
void checkUpdate(UiInstance& instance);
void updateSystemWindowTheme(UiInstance& instance);
Task<void> useMacUnifiedTitleBar(UiInstance& instance);

// Rebuilds this window's root view; every other window is reached when the window manager arrives.
void reloadCurrentWindow(UiInstance& instance);
void reloadAllWindows(UiInstance& instance);

// Links: none handled yet, and nothing subscribed.
Task<bool> initUniLinks(UiInstance& instance);
bool handleUriLink(UiInstance& instance, const std::vector<std::string>& cmdArgs);
void listenUniLinks(UiInstance& instance, bool handleByUi);

// Brings the main window (no id) or a session window to the front.
void windowOnTop(UiInstance& instance, std::optional<int> windowId = std::nullopt);

// The stored positions of session overlays; nothing stored yet.
struct DraggablePositions
{
    static void load(UiInstance& instance);
};

} // namespace ui
