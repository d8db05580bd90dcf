#pragma once

// The dialogs a connecting session asks its questions with: waiting for the peer's approval
// (optionally with the connection password), the operating-system account of a terminal
// session, and the two-factor code. Each shows in the session's dialog manager, replacing every
// dialog open there; the answer goes, with the session id, to the core through `login` or
// `send2FA` of the window-wide session root, and a "Logging in..." box waits for the core's next
// event. Cancelling any of them closes the session's tab.
//
// Each completes once its dialog is shown, never with the answer. The manager is only reached
// while it lives: work that finishes later (the core's remember flag) checks its lifetime first.

#include <dialog_manager.h>
#include <session_id.h>
#include <task.h>

namespace ui {

// Waiting for approval, Cancel only.
Task<void> waitForApprovalDialog(bridge::SessionId sessionId, OverlayDialogManager& dialogManager);
// Waiting for approval with "Connect with a password", which opens the password field.
Task<void> enterPasswordDialog(bridge::SessionId sessionId, OverlayDialogManager& dialogManager);
// The password field open at once, with the error "Wrong Password".
Task<void> wrongPasswordDialog(bridge::SessionId sessionId, OverlayDialogManager& dialogManager);

// The operating-system user name and password.
Task<void> enterUserLoginDialog(bridge::SessionId sessionId, OverlayDialogManager& dialogManager);
// The same and the connection password; the core's remember flag is read before it shows.
Task<void> enterUserLoginAndPasswordDialog(bridge::SessionId sessionId, OverlayDialogManager& dialogManager);

// The six-digit code, and "Trust this device" where the session allows trusted devices.
Task<void> enter2FaDialog(bridge::SessionId sessionId, OverlayDialogManager& dialogManager);

} // namespace ui
