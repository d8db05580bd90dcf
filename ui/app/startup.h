#pragma once

// The start-up of every window kind from the one entry: read the launch arguments, set the
// window's facts, bind the core, make the window-wide session root and run the kind's root view
// with the window options it needs. Also the connection-manager window's show, hide and reveal.

#include "cm_window_state.h"
#include "launch_args.h"

#include <host_services.h>
#include <task.h>
#include <ui_instance.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// Runs the start-up of one window in `instance`; returns once the kind's start-up was started.
void startWindow(UiInstance& instance, const std::vector<std::string>& args);

Task<void> initEnv(UiInstance& instance, std::string appType);
// Fills the connection-manager models' shell steps (cmShell) with this window's.
void installCmShell(UiInstance& instance);
void initGlobalFFI(UiInstance& instance);

Task<void> runMainApp(UiInstance& instance);
Task<void> runMultiWindow(UiInstance& instance, OrderedJson launchMap, std::string appType);
Task<void> runConnectionManagerScreen(UiInstance& instance);
Task<void> runInstallPage(UiInstance& instance);
Task<void> runUpdateInstalledPage(UiInstance& instance);

host::WindowOptions getHiddenTitleBarWindowOptions(std::optional<host::Rect> size = std::nullopt, bool center = false,
                                                   bool isMainWindow = false,
                                                   std::optional<bool> alwaysOnTop = std::nullopt);

Task<void> showCmWindow(UiInstance& instance, bool isStartup = false);
Task<void> hideCmWindow(UiInstance& instance, bool isStartup = false);

// The root view wrapped in a RefreshWrapper, as the content of the instance's window.
void runApp(UiInstance& instance, const std::string& title, std::function<QWidget*(QWidget* parent)> rootView);

} // namespace ui
