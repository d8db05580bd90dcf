#pragma once

// Window 0's answers to the calls of the session windows, until the main window's own page
// takes its handler over: "show" and "hide" mark a window active or hidden, "main_window_on_top",
// "rebuild", "move_tab_to_new_window" and "open_monitor_session" run the shell's functions,
// "remote_window_coords" answers nothing yet. Also the end of the application when no window is
// left shown.

#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <string>

namespace ui {

void installMainWindowCalls(UiInstance& instance);
// Runs one call as window 0's handler does; the answer is none for every method here.
void handleMainWindowCall(UiInstance& instance, const std::string& method, const nlohmann::ordered_json& argument);

} // namespace ui
