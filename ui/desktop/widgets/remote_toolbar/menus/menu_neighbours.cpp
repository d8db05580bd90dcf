#include "menu_neighbours.h"

#include <ffi.h>
#include <monitors.h>
#include <ui_log.h>

namespace ui {
namespace {

constexpr const char* kLogTarget = "remote_toolbar";

RemoteMenuNeighbours standIns(UiInstance& instance)
{
    RemoteMenuNeighbours n;
    n.checkDesktopKeyboardMode = [](std::weak_ptr<FFI> weak) -> Task<void> {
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
    n.openMonitorInNewTabOrWindow = [&instance](int display, const std::string& peerId, const PeerInfo& pi) {
        openMonitorInNewTabOrWindow(instance, display, peerId, pi);
    };
    n.globalDisplaysRect = [](const FFI& root) { return root.ffiModel.globalDisplaysRect(); };
    n.showConnEndAuditDialogCloseCanceled = [](std::shared_ptr<FFI>) -> Task<bool> {
        log::info(kLogTarget, "no end-of-connection note yet");
        co_return false;
    };
    n.trackpadSpeedDialog = [](const bridge::SessionId&, std::shared_ptr<FFI>) {
        log::info(kLogTarget, "no trackpad speed dialog yet");
    };
    return n;
}

} // namespace

RemoteMenuNeighbours& remoteMenuNeighbours(UiInstance& instance)
{
    return instance.registry().permanent<RemoteMenuNeighbours>(
        "remoteMenuNeighbours", [&instance] { return std::make_shared<RemoteMenuNeighbours>(standIns(instance)); });
}

} // namespace ui
