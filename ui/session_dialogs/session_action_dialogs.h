#pragma once

// The questions a running session asks before an action of its toolbar or tab menu: restarting
// the remote computer, the custom image quality and frame rate, the OS password and automatic
// login, the trackpad speed, switching sides, the audit note and closing the session. Each acts on
// one session and shows in its dialog manager; the answer goes to the core with the session's id.

#include <dialog_manager.h>
#include <peer_info.h>
#include <session_id.h>
#include <task.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class FFI;

// "Restart remote device"; OK restarts the remote computer (not awaited).
void showRestartRemoteDevice(const PeerInfo& pi, const std::string& id, const bridge::SessionId& sessionId,
                             OverlayDialogManager& dialogManager);

// The custom quality (10..100, or up to 2000 where the peer takes it) and frame rate (5..120,
// shown where the peer takes it). The first change sends both values, later ones what changed;
// "Close" sends what was never sent, Escape sends nothing. Completes once the dialog shows.
Task<void> customImageQualityDialog(bridge::SessionId sessionId, std::string id, std::shared_ptr<FFI> ffi);

// The stored OS password and automatic login; with `login` a non-empty password is also typed on
// the remote computer. `callback` runs after OK or Cancel closed the dialog; completes once it is
// closed by any route.
Task<void> showSetOSPassword(bridge::SessionId sessionId, bool login, OverlayDialogManager& dialogManager,
                             std::optional<std::string> osPassword, std::function<void()> callback);

// The session's trackpad speed, 10..1000 %; stored only when it changed. Completes once shown.
Task<void> trackpadSpeedDialog(bridge::SessionId sessionId, std::shared_ptr<FFI> ffi);

// OK switches sides, waits for the core, then closes the peer's tab.
void showConfirmSwitchSidesDialog(const bridge::SessionId& sessionId, const std::string& id,
                                  OverlayDialogManager& dialogManager);

// The session's note for the audit log; OK sends it as typed (not awaited).
void showAuditDialog(std::shared_ptr<FFI> ffi);

// Asks before closing: the end-of-connection note when one is owed, else the "Close" box.
Task<void> clientClose(bridge::SessionId sessionId, std::shared_ptr<FFI> ffi);

} // namespace ui
