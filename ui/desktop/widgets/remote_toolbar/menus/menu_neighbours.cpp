/*
 * Connects the toolbar menus' table of functions to the session models and dialogs. The table is
 * made once for an instance, kept in its registry and handed out by reference, so a function
 * replaced in it serves later callers as well.
 */
#include "menu_neighbours.h"

#include <ffi.h>
#include <monitors.h>
#include <note_and_elevation.h>
#include <session_action_dialogs.h>

namespace ui {
namespace {

RemoteMenuNeighbours ownEntries(UiInstance& instance)
{
    RemoteMenuNeighbours n;
    n.checkDesktopKeyboardMode = [](std::weak_ptr<FFI> weak) -> Task<void> {
        // The session stays locked until the check has finished; if it has already gone, nothing
        // happens.
        if (auto root = weak.lock()) {
            co_await root->ffiModel.checkDesktopKeyboardMode();
        }
    };
    n.setViewOnly = [](FFI& root, const std::string& peerId, bool viewOnly) {
        root.ffiModel.setViewOnly(peerId, viewOnly);
    };
    n.setShowMyCursor = [](FFI& root, bool show) { root.ffiModel.setShowMyCursor(show); };
    n.openMonitorInTheSameTab = [](int display, FFI& root, const PeerInfo&, bool updateCursorPos) {
        openMonitorInTheSameTab(root, display, true, updateCursorPos);
    };
    // The instance is captured by reference, so the table must not be used after the instance has
    // gone.
    n.openMonitorInNewTabOrWindow = [&instance](int display, const std::string& peerId, const PeerInfo& pi) {
        openMonitorInNewTabOrWindow(instance, display, peerId, pi);
    };
    n.globalDisplaysRect = [](const FFI& root) { return root.ffiModel.globalDisplaysRect(); };
    n.showConnEndAuditDialogCloseCanceled = [](std::shared_ptr<FFI> root) {
        return showConnEndAuditDialogCloseCanceled(std::move(root));
    };
    n.trackpadSpeedDialog = [&instance](const bridge::SessionId& session, std::shared_ptr<FFI> root) {
        // Spawned, so the caller returns without waiting for the dialog.
        instance.spawn(trackpadSpeedDialog(session, std::move(root)), "trackpad speed dialog");
    };
    return n;
}

} // namespace

RemoteMenuNeighbours& remoteMenuNeighbours(UiInstance& instance)
{
    return instance.registry().permanent<RemoteMenuNeighbours>(
        "remoteMenuNeighbours", [&instance] { return std::make_shared<RemoteMenuNeighbours>(ownEntries(instance)); });
}

} // namespace ui
