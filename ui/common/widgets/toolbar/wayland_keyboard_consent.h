#pragma once

// The consent prompt that guards typing on a Wayland peer: the peer cannot take keyboard input
// unless the user agrees. OK runs the pending action (the keystrokes that were asked for),
// switches the session's keyboard input on, stores the choice when asked to remember it and
// keeps the prompt away for the rest of the session. While the action runs every control, Enter
// and Esc are inert; a failing action leaves the dialog open.

#include <core_result.h>
#include <task.h>
#include <ui_instance.h>

#include <functional>
#include <memory>
#include <string>

namespace ui {

class FFI;

using ConsentAction = std::function<Task<CoreResult<void>>()>;

inline constexpr int kWaylandConsentMaxWidth = 500;

// The dialog's tag in the session's dialog manager.
std::string waylandKeyboardConsentTag(const std::string& sessionId);

void showWaylandKeyboardInputWarningDialog(const std::string& sessionId, const std::shared_ptr<FFI>& root,
                                           const std::string& peerId, ConsentAction consent);

// The page that explains the limitation: a build setting (VARNO_WAYLAND_KEYBOARD_ISSUE_URL).
std::string waylandKeyboardIssueUrl();
// Opens it in the browser; a failure is only logged.
void openWaylandKeyboardIssueUrl(UiInstance& instance);

} // namespace ui
