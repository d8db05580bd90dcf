/*
 * Supplies the default callbacks through which the session menus reach dialogs and windows. One
 * shell is kept in each instance's registry and handed out by reference, so replacing a callback
 * changes what later callers get. The login dialog and the screen list do real work; the rest
 * write a log line and finish at once.
 */
#include "session_menu_shell.h"

#include <login_dialog.h>

#include <ui_log.h>

#include <QGuiApplication>
#include <QScreen>

namespace ui {
namespace {

constexpr const char* kLogTarget = "toolbar";

SessionMenuShell makeShell(UiInstance& instance)
{
    SessionMenuShell shell;
    shell.connect = [](SiblingSession session) -> Task<void> {
        // Logs the peer id only; the session record may also carry a connection token, which must
        // stay out of the log.
        log::info(kLogTarget, "no window opens sessions here; not opened for " + session.peerId);
        co_return;
    };
    shell.showRequestElevationDialog = [](const bridge::SessionId&, OverlayDialogManager&) {
        log::info(kLogTarget, "the elevation dialog is not available");
    };
    shell.showSetOSPassword = [](OsPasswordDialogRequest, OverlayDialogManager&) -> Task<void> {
        log::info(kLogTarget, "the OS password dialog is not available");
        // The co_return makes this lambda a coroutine; without it the body would end without
        // returning the Task it promises.
        co_return;
    };
    shell.showRestartRemoteDevice = [](const PeerInfo&, const std::string&, const bridge::SessionId&,
                                       OverlayDialogManager&) {
        log::info(kLogTarget, "the restart dialog is not available");
    };
    shell.showConfirmSwitchSidesDialog = [](const bridge::SessionId&, const std::string&, OverlayDialogManager&) {
        log::info(kLogTarget, "the switch-sides dialog is not available");
    };
    shell.showAuditDialog = [](std::shared_ptr<FFI>) { log::info(kLogTarget, "the note dialog is not available"); };
    shell.customImageQualityDialog = [](const bridge::SessionId&, const std::string&, std::shared_ptr<FFI>) {
        log::info(kLogTarget, "the custom image quality dialog is not available");
    };
    // Holds the instance by reference, which fits because the shell lives in that instance's
    // registry.
    shell.loginDialog = [&instance]() -> Task<bool> {
        auto pending = loginDialog(instance);
        auto answer = co_await pending.wait();
        // A dialog that closes without an answer counts as not signed in.
        co_return answer.value_or(false);
    };
    shell.getScreenRectList = []() -> Task<std::vector<QRect>> {
        std::vector<QRect> rects;
        // The screens are read on each call, so monitors plugged in or removed since the last one
        // are taken into account.
        for (auto* screen : QGuiApplication::screens()) {
            rects.push_back(screen->geometry());
        }
        co_return rects;
    };
    return shell;
}

} // namespace

SessionMenuShell& sessionMenuShell(UiInstance& instance)
{
    return instance.registry().permanent<SessionMenuShell>(
        "", [&instance] { return std::make_shared<SessionMenuShell>(makeShell(instance)); });
}

} // namespace ui
