#include "menu_neighbours.h"

#include <ffi.h>
#include <ui_log.h>

namespace ui {
namespace {

constexpr const char* kLogTarget = "remote_toolbar";

RemoteMenuNeighbours standIns()
{
    RemoteMenuNeighbours n;
    n.checkDesktopKeyboardMode = [](std::weak_ptr<FFI>) -> Task<void> {
        log::info(kLogTarget, "no peer information work yet: checkDesktopKeyboardMode");
        co_return;
    };
    n.setViewOnly = [](FFI& root, const std::string&, bool viewOnly) {
        root.ffiModel.viewOnly = viewOnly;
        Q_EMIT root.ffiModel.changed();
    };
    n.setShowMyCursor = [](FFI& root, bool show) {
        root.ffiModel.showMyCursor = show;
        Q_EMIT root.ffiModel.changed();
    };
    n.openMonitorInTheSameTab = [](int display, FFI& root, const PeerInfo&, bool) {
        openMonitorInTheSameTab(root, display);
    };
    n.openMonitorInNewTabOrWindow = [](int display, const std::string& peerId, const PeerInfo&) {
        log::info(kLogTarget, "no monitor windows yet: display " + std::to_string(display) + " of " + peerId);
    };
    n.globalDisplaysRect = [](const FFI& root) -> std::optional<QRectF> {
        std::optional<QRectF> rect;
        for (const auto& d : root.ffiModel.pi().displays.get()) {
            const QRectF box(d.x, d.y, d.width, d.height);
            rect = rect ? rect->united(box) : box;
        }
        return rect;
    };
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
        "remoteMenuNeighbours", [] { return std::make_shared<RemoteMenuNeighbours>(standIns()); });
}

} // namespace ui
