#pragma once

// The state of one session and the dispatcher of its events: each event's "name" picks its
// handler (ffi_model.cpp); the "msgbox" events, the retry count-down and the reconnections are
// session_msgbox.cpp. A handler that fails ends its own event only. The session root is reached
// through a weak reference: its models are skipped and no dialog is shown once it is gone.

#include "cached_peer_data.h"
#include "input/virtual_mouse_mode.h"
#include "peer_info.h"

#include <rx.h>
#include <scheduler.h>
#include <session_id.h>
#include <task.h>

#include <QRectF>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class FFI;
class OverlayDialogManager;
class UiInstance;

class FfiModel : public RxBase
{
public:
    using Event = nlohmann::ordered_json;
    using Dispatcher = std::function<Task<void>(Event event)>;

    // The retry count-down doubles up to this and stays there.
    static constexpr int kMaxReconnectTimeoutS = 64;
    static constexpr std::int64_t kRestartReconnectMs = 5000;
    static constexpr std::int64_t kOfflineRetryWindowMs = 30000;
    static constexpr std::int64_t kPrivacyBoxDelayMs = 3000;
    static constexpr std::int64_t kWaitForImageFollowUpMs = 1500;
    static constexpr std::int64_t kToastDefaultMs = 2000;
    static constexpr std::uint32_t kRelayGreen = 0xFF388E3C;

    FfiModel(UiInstance& instance, const bridge::SessionId& sessionId);

    UiInstance& instance;
    CachedPeerData cachedPeerData;
    // Replaced by a new record on every clear: read it through the model each time.
    PeerInfo& pi() { return *m_pi; }
    const PeerInfo& pi() const { return *m_pi; }
    std::optional<int> lastSelectedDisplay;
    std::optional<int> pendingMonitorRestore;
    TimerHandle pendingMonitorRestoreTimer;
    std::optional<QRectF> rect;
    bool connectSoundPlayed = false;
    // The same map as the cached data's, which another window takes over.
    std::map<std::string, bool>& permissions = cachedPeerData.permissions;
    VirtualMouseMode virtualMouseMode{*this};
    std::optional<bool> secure;
    std::optional<bool> direct;
    bool touchMode = false;
    TimerHandle retryTimer;
    TimerHandle restartReconnectTimer;
    // Seconds until the next automatic reconnection of a box with retry.
    int reconnectTimeout = 1;
    // The scheduler's time of the first offline box of the current retry series.
    std::optional<std::int64_t> firstOfflineRetryAt;
    bool viewOnly = false;
    bool showMyCursor = false;
    std::weak_ptr<FFI> parent;
    const bridge::SessionId sessionId;
    // The waiting-for-image dialog may be up; the first frame removes it.
    Rx<bool> waitForImageDialogShown{true};
    TimerHandle waitForImageTimer;
    // No frame since the connection (re)started.
    Rx<bool> waitForFirstImage{true};
    // The render path was just switched: the waiting box sends no empty OS password meanwhile.
    bool imageRefreshPending = false;
    TimerHandle screenshotTimer;

    // A missing "keyboard" entry counts as granted.
    bool keyboard() const;
    bool isPeerLinux() const { return pi().platform == "Linux"; }
    bool isPeerAndroid() const { return pi().platform == "Android"; }

    void clear();
    // The dispatcher of one session's events.
    Dispatcher startEventListener(const bridge::SessionId& session, const std::string& peerId);
    // Installs a dispatcher as the fallback of the window's global events; the last one wins.
    void updateEventListener(const bridge::SessionId& session, const std::string& peerId);
    void setPermissions(const std::map<std::string, bool>& granted);
    void clearPermissions() { permissions.clear(); }
    void setConnectionType(const std::string& peerId, bool isSecure, bool isDirect, const std::string& streamType);
    void resetRestartReconnectState();
    void cancelWaitForImageTimer() { waitForImageTimer.cancel(); }
    // The pending display to open again, cancelled as it is taken.
    std::optional<int> takePendingMonitorRestore();
    void cancelPendingMonitorRestore();
    // --- Peer information (ffi_model_peer_info.cpp).
    // Replays a session handed over by another window.
    Task<void> handleCachedPeerData(CachedPeerData data, std::string peerId);
    // "peer_info", or its cached copy: a malformed "displays" or "features" throws at that step.
    Task<void> handlePeerInfo(Event evt, std::string peerId, bool fromCache);
    // "sync_platform_additions".
    void handlePlatformAdditions(const Event& evt);
    // "sync_peer_option": "view-only", "keyboard_mode", "input_source".
    Task<void> _handleSyncPeerOption(Event evt, std::string peerId);
    // Peers older than 1.2.0 keep their view-only state.
    void setViewOnly(const std::string& peerId, bool value);
    void setShowMyCursor(bool value);
    // Sets the first supported keyboard mode unless the current one is supported.
    Task<void> checkDesktopKeyboardMode();

    // --- Displays in view (ffi_model_displays.cpp).
    // Resolutions as a list or {"resolutions": list}: positive sizes, widest first; a failure
    // keeps the old list.
    void handleResolutions(const std::string& json);
    // The bounding rectangle of the displays in view, unscaled; none without one.
    std::optional<QRectF> displaysRect() const;
    // Of all displays, each divided by its scale.
    std::optional<QRectF> globalDisplaysRect() const;
    // Applies the displays in view: origin, view style, the size of each display to the core.
    Task<void> updateCurDisplay(bool updateCursorPos = false);
    Task<void> handleSyncPeerInfo(Event evt, std::string peerId);
    Task<void> handleSwitchDisplay(Event evt, std::string peerId);
    void handleFollowCurrentDisplay(const Event& evt, const std::string& peerId);
    Task<void> switchToNewDisplay(int display, std::string peerId, bool updateCursorPos = false);
    // One remote display per local screen, when the session asks for it.
    Task<void> tryUseAllMyDisplaysForTheRemoteSession(std::string peerId);
    // About the one display in view; false when all are shown or none is.
    bool isOriginalResolution() const;
    bool isOriginalResolutionSet() const;
    bool isVirtualDisplayResolution() const;

    // One event through the table; the dispatchers run it.
    Task<void> dispatch(Event evt, bridge::SessionId session, std::string peerId);

    // Handlers of the table.
    void updatePermission(const Event& evt, const std::string& peerId);
    void updateBlockInputState(const Event& evt, const std::string& peerId);
    Task<void> updatePrivacyMode(bridge::SessionId session, std::string peerId);
    void handleToast(const Event& evt);
    Task<void> onUrlSchemeReceived(Event evt);
    void updateLastCursorId(const Event& evt);
    Task<void> handleCursorData(Event evt);
    void handleCursorId(const Event& evt);
    void _handlePortableServiceRunning(const Event& evt);

    // The screenshot's answer and an incoming print job, shown through the shell.
    void _handleScreenshot(const Event& evt, const bridge::SessionId& session);
    Task<void> _handlePrinterRequest(Event evt, bridge::SessionId session);

    // The "msgbox" events and reconnection (session_msgbox.cpp).
    Task<void> handleMsgBox(Event evt, bridge::SessionId session);
    Task<void> showMsgBox(bridge::SessionId session, std::string type, std::string title, std::string text,
                          std::string link, bool hasRetry);
    bool shouldAutoRetryOnOffline(const std::string& type, const std::string& title, const std::string& text);
    Task<void> showPrivacyFailedDialog(bridge::SessionId session, std::string type, std::string title, std::string text,
                                       std::string link, bool hasRetry);
    Task<void> showRelayHintDialog(bridge::SessionId session, std::string type, std::string title, std::string text);
    void showConnectedWaitingForImage(const bridge::SessionId& session, const std::string& type,
                                      const std::string& title, const std::string& text);
    void _handleUseTextureRender(const Event& evt, const bridge::SessionId& session);
    void reconnect(const bridge::SessionId& session, bool forceRelay);
    void cancelMsgBox(const Event& evt, const bridge::SessionId& session);

private:
    void silentReconnectAfterRestart(const bridge::SessionId& session);
    // Closes the session's tab through the shell; nothing without a session root.
    void closeTab();
    // The end-of-connection note of a closing box, then the tab closes unless the note's dialog
    // cancelled the close (or started a reconnection).
    Task<void> askNoteThenCloseTab(std::string type, std::string title, std::string text);

    std::unique_ptr<PeerInfo> m_pi = std::make_unique<PeerInfo>();
    // The fallback dispatcher, held here: PlatformFFI keeps it weakly.
    std::shared_ptr<std::function<Task<void>(const Event&)>> m_fallback;
};

// One object of a "displays" list: a key that is missing or of another kind keeps its default.
Display evtToDisplay(const nlohmann::ordered_json& object);

} // namespace ui
