#pragma once

// The widgets of a session's own boxes and toasts, as the session's event handling describes
// them (ui/models/session_shell.h): a box of the standard message content with its own actions,
// and the session toasts, one of each kind at a time.

#include <dialog_manager.h>
#include <session_shell.h>
#include <ui_instance.h>

#include <cstdint>
#include <string>

namespace ui {

void showSessionContentBox(UiInstance& instance, OverlayDialogManager& manager, SessionContentBox box);

// In the window's root overlay for `ms`; a click closes it, and a new toast of its kind replaces
// it. Nothing without a root overlay.
void showSessionToast(UiInstance& instance, SessionToastKind kind, const std::string& text, std::int64_t ms);

} // namespace ui
