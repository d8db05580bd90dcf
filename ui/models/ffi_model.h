#pragma once

// The state of one session and the dispatcher of its events. Until the event dispatch is built
// the dispatcher logs each event's name, and "peer_info" fills only what frames need: the
// displays, their count, the current display and isSet.

#include "cached_peer_data.h"
#include "peer_info.h"

#include <rx.h>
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

class FfiModel : public RxBase
{
public:
    using Event = nlohmann::ordered_json;
    using Dispatcher = std::function<Task<void>(Event event)>;

    explicit FfiModel(const bridge::SessionId& sessionId);

    CachedPeerData cachedPeerData;
    // Replaced by a new record on every clear: read it through the model each time.
    PeerInfo& pi() { return *m_pi; }
    const PeerInfo& pi() const { return *m_pi; }
    std::optional<int> lastSelectedDisplay;
    std::optional<int> pendingMonitorRestore;
    // The same map as the cached data's, which another window takes over.
    std::map<std::string, bool>& permissions = cachedPeerData.permissions;
    std::optional<bool> secure;
    std::optional<bool> direct;
    std::weak_ptr<FFI> parent;
    const bridge::SessionId sessionId;
    // The waiting-for-image dialog may be up; the first frame removes it.
    Rx<bool> waitForImageDialogShown{true};
    // No frame since the connection (re)started.
    Rx<bool> waitForFirstImage{true};

    void clear();
    // The dispatcher of one session's events.
    Dispatcher startEventListener(const bridge::SessionId& session, const std::string& peerId);
    void setPermissions(const std::map<std::string, bool>& granted);
    void setConnectionType(const std::string& peerId, bool isSecure, bool isDirect, const std::string& streamType);
    void resetRestartReconnectState() {}
    void cancelWaitForImageTimer() {}
    // The pending display to open again, cancelled as it is taken.
    std::optional<int> takePendingMonitorRestore();
    // Replays a session handed over by another window.
    Task<void> handleCachedPeerData(CachedPeerData data, std::string peerId);
    Task<void> handlePeerInfo(Event evt, std::string peerId, bool fromCache);
    // The bounding rectangle of the displays in view, unscaled; none without one.
    std::optional<QRectF> displaysRect() const;

private:
    std::unique_ptr<PeerInfo> m_pi = std::make_unique<PeerInfo>();
};

} // namespace ui
