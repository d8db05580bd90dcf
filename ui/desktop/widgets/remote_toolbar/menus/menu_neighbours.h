#pragma once

// What the remote toolbar's menus use of the peer information, the monitors and the session
// dialogs, each the models' or the dialogs' own. Tests put recorders in their place.

#include <peer_info.h>
#include <session_id.h>
#include <task.h>
#include <ui_instance.h>

#include <QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class FFI;

struct RemoteMenuNeighbours
{
    // The peer information's.
    std::function<Task<void>(std::weak_ptr<FFI>)> checkDesktopKeyboardMode;
    std::function<void(FFI&, const std::string& peerId, bool viewOnly)> setViewOnly;
    std::function<void(FFI&, bool show)> setShowMyCursor;
    std::function<void(int display, FFI&, const PeerInfo&, bool updateCursorPos)> openMonitorInTheSameTab;
    std::function<void(int display, const std::string& peerId, const PeerInfo&)> openMonitorInNewTabOrWindow;
    // The bounding rectangle of all the peer's displays; none without displays.
    std::function<std::optional<QRectF>(const FFI&)> globalDisplaysRect;
    // The session dialogs': true when the close was cancelled in the end-of-connection note.
    std::function<Task<bool>(std::shared_ptr<FFI>)> showConnEndAuditDialogCloseCanceled;
    std::function<void(const bridge::SessionId&, std::shared_ptr<FFI>)> trackpadSpeedDialog;
};

// The instance's entries, made on first use.
RemoteMenuNeighbours& remoteMenuNeighbours(UiInstance& instance);

} // namespace ui
