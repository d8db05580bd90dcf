#pragma once

// Fills the session shell (ui/models/session_shell.h) of a window with the App's boxes, login
// dialogs, toasts, tab closing, link handling and window steps, which sit above the models.

#include <ui_instance.h>

namespace ui {

void installSessionShell(UiInstance& instance);

} // namespace ui
