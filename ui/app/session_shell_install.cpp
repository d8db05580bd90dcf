/*
 * Fills a window's session shell and session-menu shell with callbacks, through which the models
 * reach dialogs, toasts and window actions without knowing them. Most entries adapt the shell's
 * argument list to that of a dialog function and add the captured instance where it is needed.
 * Entries that return a task leave running it to their caller, while those that return nothing may
 * spawn one on the instance. The instance is captured by reference, so it must outlive the
 * callbacks.
 */
#include "session_shell_install.h"

#include "connect_routing.h"

#include <common_dialogs.h>
#include <connection_seam.h>
#include <login_dialogs.h>
#include <msg_box.h>
#include <note_and_elevation.h>
#include <screenshot_print.h>
#include <session_action_dialogs.h>
#include <session_boxes.h>
#include <session_menu_shell.h>
#include <session_shell.h>
#include <window_helpers.h>
#include <window_manager.h>

namespace ui {

namespace {

// Completes when the chosen dialog's task does. The session is a value held in the coroutine
// frame, but the manager is a reference and must outlive the dialog. The switch has no default,
// which lets a compiler warn about a prompt without a case.
Task<void> showLoginDialog(LoginPrompt prompt, bridge::SessionId session, OverlayDialogManager& manager)
{
    switch (prompt) {
    case LoginPrompt::waitForApproval:
        co_await waitForApprovalDialog(session, manager);
        break;
    case LoginPrompt::enterPassword:
        co_await enterPasswordDialog(session, manager);
        break;
    case LoginPrompt::wrongPassword:
        co_await wrongPasswordDialog(session, manager);
        break;
    case LoginPrompt::enterUserLogin:
        co_await enterUserLoginDialog(session, manager);
        break;
    case LoginPrompt::enterUserLoginAndPassword:
        co_await enterUserLoginAndPasswordDialog(session, manager);
        break;
    case LoginPrompt::enter2Fa:
        co_await enter2FaDialog(session, manager);
        break;
    }
}

// The sub-windows are awaited first and this window goes last. An instance with a window id closes
// through the multi-window host, one without through its main-window control.
Task<void> closeAllWindows(UiInstance& instance)
{
    co_await tarnwickWinManager(instance).closeAllSubWindows();
    if (instance.windowId) {
        instance.host().multiWindow().close(*instance.windowId);
    } else {
        instance.mainWindowControl().close();
    }
}

} // namespace

void installSessionShell(UiInstance& instance)
{
    auto& shell = sessionShell(instance);
    shell.msgBox = [&instance](const bridge::SessionId& session, OverlayDialogManager& manager, SessionMsgBox box) {
        MsgBoxOptions options;
        options.reconnectTimeout = box.reconnectTimeout;
        // The box's callback takes only forceRelay, while the option also receives a manager and a
        // session, so the wrapper drops those two. If the box has no callback, the option keeps
        // its default.
        if (box.reconnect) {
            // The callback is copied into the closure, because the box is gone once this entry
            // returns while the dialog may still be open.
            options.reconnect = [reconnect = box.reconnect](OverlayDialogManager&, const bridge::SessionId&,
                                                            bool forceRelay) { reconnect(forceRelay); };
        }
        options.onSubmit = box.onOk;
        msgBox(instance, session, box.type, box.title, box.text, box.link, manager, std::move(options));
    };
    shell.contentBox = [&instance](OverlayDialogManager& manager, SessionContentBox box) {
        showSessionContentBox(instance, manager, std::move(box));
    };
    shell.sessionEndedByPeer = [](const bridge::SessionId& session, OverlayDialogManager& manager) {
        showSessionEndedByPeerDialog(session.toString(), manager);
    };
    shell.loginDialog = showLoginDialog;
    shell.toast = [&instance](SessionToastKind kind, std::string text, std::int64_t ms) {
        showSessionToast(instance, kind, text, ms);
    };
    shell.closeConnection = [&instance](std::string peerId) { return closeConnection(instance, peerId); };
    // The argument list is left empty, so the link is the only input. The caller learns just
    // whether it was handled; the kind of session it opened is dropped.
    shell.handleUriLink = [&instance](std::string link) { return handleUriLink(instance, {}, link).handled; };
    shell.windowOnTop = [&instance] { windowOnTop(instance); };
    shell.closeAllWindows = [&instance] { return closeAllWindows(instance); };
    shell.connEndNote = [](std::shared_ptr<FFI> root, std::string type, std::string title, std::string text) {
        // The texts and the root arrive by value and are moved on, so the caller's own copies need
        // not live as long as the returned task.
        return showConnEndAuditDialogCloseCanceled(std::move(root), std::move(type), std::move(title), std::move(text));
    };
    shell.elevationBox = [](const bridge::SessionId& session, OverlayDialogManager& manager, std::string type,
                            std::string title,
                            std::string text) { showElevationBox(session, manager, type, title, text); };
    shell.windowsSessions = [](const bridge::SessionId& session, OverlayDialogManager& manager, std::string sessions) {
        showWindowsSessionsDialog("Multiple Windows sessions found", "Please select the session you want to connect to",
                                  manager, session, sessions);
    };
    // The session menus' sibling sessions (file transfer, camera, terminal, tunnel) open as any
    // connection does, with the first session's token.
    sessionMenuShell(instance).connect = [&instance](SiblingSession sibling) -> Task<void> {
        // Only the four kind flags, the token and the peer id are carried over; the other options
        // keep their defaults. The capture of this coroutine lives in the stored closure, so the
        // entry must not be replaced while one of its tasks is running.
        ConnectOptions options;
        options.isFileTransfer = sibling.isFileTransfer;
        options.isViewCamera = sibling.isViewCamera;
        options.isTerminal = sibling.isTerminal;
        options.isTcpTunneling = sibling.isTcpTunneling;
        options.connToken = std::move(sibling.connToken);
        co_await connect(instance, std::move(sibling.peerId), std::move(options));
    };
    shell.screenshot = [](const bridge::SessionId& session, OverlayDialogManager& manager, std::string msg) {
        showScreenshotResult(session, manager, msg);
    };
    shell.printerRequest = showPrintJobDialog;
    auto& menus = sessionMenuShell(instance);
    menus.showRequestElevationDialog = showRequestElevationDialog;
    menus.showSetOSPassword = [](OsPasswordDialogRequest request, OverlayDialogManager& manager) -> Task<void> {
        // The request is a parameter of this coroutine, so its fields stay alive in the frame
        // until the dialog has finished.
        co_await showSetOSPassword(request.session, request.login, manager, request.presetPassword, {});
    };
    menus.showRestartRemoteDevice = showRestartRemoteDevice;
    menus.showConfirmSwitchSidesDialog = showConfirmSwitchSidesDialog;
    menus.showAuditDialog = showAuditDialog;
    menus.customImageQualityDialog = [&instance](const bridge::SessionId& session, const std::string& peerId,
                                                 std::shared_ptr<FFI> root) {
        // The menu entry returns nothing, so the dialog's task is handed to the instance to run.
        instance.spawn(customImageQualityDialog(session, peerId, std::move(root)), "custom image quality");
    };
    // The boxes' own Close and Cancel close the selected tab for real.
    closedConnections(instance).close = [&instance] {
        // Passing no peer id is what selects the current tab; the shell's closeConnection entry
        // passes the id of a particular peer instead.
        instance.spawn(closeConnection(instance, std::nullopt), "close connection");
    };
}

} // namespace ui
