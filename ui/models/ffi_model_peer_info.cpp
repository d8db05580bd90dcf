// Peer information: what "peer_info" sets up in a session, the peer's later changes of its
// platform additions and session options, and the replay of a session handed over by another
// window.

#include "ffi.h"
#include "fire_core.h"
#include "session_event.h"
#include "shared_states.h"
#include "state_global.h"

#include <audit_guid.h>
#include <dialog_manager.h>
#include <platform_ffi.h>
#include <redact.h>
#include <text_helpers.h>
#include <translate_options.h>
#include <ui_log.h>

#include <stdexcept>

namespace ui {

namespace {

// Sets up the session record from the peer's first information and applies its later changes.
// handlePeerInfo is the centre: it fills pi(), the displays and the cached copy before its first
// wait, then settles touch mode, view options and keyboard mode, and finally announces the change.
// handleCachedPeerData replays the same path in another window with fromCache set, which leaves
// out the steps meant for a fresh connection. Later events edit pi() and, for platform additions,
// the cached copy too, so that a replay shows the present state.
constexpr std::string_view kLogTarget = "ui::session";
constexpr std::int64_t kMonitorRestoreMs = 1500;
// A set of platform additions that lacks one of these keys means the value is gone, so
// handlePlatformAdditions erases it instead of keeping the old one.
constexpr const char* kVirtualDisplayKeys[] = {"tarnwick_virtual_displays", "amyuni_virtual_displays"};

// A field the peer sent as text; empty when it is missing or of another kind.
std::string peerText(const FfiModel::Event& evt, const char* key)
{
    auto it = evt.find(key);
    return it != evt.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A JSON text of the event that must hold a value of this kind (an empty one when the key is
// missing); throws otherwise.
FfiModel::Event jsonField(const FfiModel::Event& evt, const char* key, FfiModel::Event::value_t kind)
{
    // The value is JSON inside a JSON string, such as "displays": "[{...}]", so it is parsed a
    // second time. A key that is present but holds no text yields an empty string, on which the
    // parse throws.
    if (!evt.contains(key)) {
        return FfiModel::Event(kind);
    }
    auto value = FfiModel::Event::parse(peerText(evt, key));
    if (value.type() != kind) {
        throw std::runtime_error(std::string("\"") + key + "\" is no " + FfiModel::Event(kind).type_name());
    }
    return value;
}

bool supportsKeyboardMode(UiInstance& instance, const bridge::SessionId& session, const std::string& mode)
{
    // A failed core call counts as not supported, so a mode is chosen only on a definite yes.
    return callCore(instance, [&](auto& core) { return core.sessionIsKeyboardModeSupported(session, mode); })
        .value_or(false);
}

bool toggleOption(UiInstance& instance, const bridge::SessionId& session, const std::string& key)
{
    return callCore(instance, [&](auto& core) { return core.sessionGetToggleOptionSync(session, key); })
        .value_or(false);
}

// The audit record's identifier, for the note asked at the end of the connection; not awaited.
// Only with the UI's HTTP service registered.
void startAuditGuidQuery(UiInstance& instance, const bridge::SessionId& session, const std::string& peerId,
                         helpers::ConnType type)
{
    auto http = instance.registry().find<helpers::HttpGetter>();
    auto* core = platformFFI(instance).core();
    // The query needs both the getter and the core; without either the session goes on without an
    // audit identifier.
    if (!http || !core) {
        return;
    }
    auto headers = getHttpHeaders(instance);
    headers["Content-Type"] = "application/json";
    // The getter is held until the query ends.
    helpers::queryAuditGuid(*core, session, peerId, type, std::move(headers), *http).then([http](const auto&) {});
}

} // namespace

// Rebuilds a session from data collected by another window, in the order a live connection would
// deliver it: connection type, peer information, cursors. The cursors come after handlePeerInfo,
// which sets up the record and the displays.
Task<void> FfiModel::handleCachedPeerData(CachedPeerData data, std::string peerId)
{
    Event waiting = {{"name", "msgbox"},
                     {"type", "success"},
                     {"title", "Successful"},
                     {"text", "Connected, waiting for image..."},
                     {"link", ""}};
    co_await handleMsgBox(std::move(waiting), sessionId);
    co_await updatePrivacyMode(sessionId, peerId);
    setConnectionType(peerId, data.secure, data.direct, data.streamType);
    co_await handlePeerInfo(data.peerInfo, peerId, true);
    for (auto& cursor : data.cursorDataList) {
        updateLastCursorId(cursor);
        co_await handleCursorData(std::move(cursor));
    }
    // The loop above marks each cursor as the last one in turn. With cursors A, B, C and A in use,
    // C would remain marked, so the cursor really in use is applied at the end.
    if (!data.lastCursorId.empty()) {
        updateLastCursorId(data.lastCursorId);
        handleCursorId(data.lastCursorId);
    }
}

// Handles the peer's description of itself, at connection, at reconnection and on replay. With
// fromCache it plays no sound, restores no monitor, reads no resolutions and does not spread
// displays over the screens.
Task<void> FfiModel::handlePeerInfo(Event evt, std::string peerId, bool fromCache)
{
    // Held for the whole event, as the dispatcher holds it.
    auto root = parent.lock();
    if (root) {
        root->chatModel.voiceCallStatus.set(VoiceCallStatus::notStarted);
        root->chatModel.isChatInputEnabled.set(true);
    }
    const auto type = root ? root->connType : helpers::ConnType::RemoteDesktop;
    // The flag limits the sound to once for this model, so a reconnection that sends peer_info
    // again stays quiet.
    if (!fromCache && !connectSoundPlayed) {
        connectSoundPlayed = true;
        instance.spawn(fireCore(instance, "mainPlaySound", [](auto& core) { return core.mainPlaySound("connect"); }),
                       "connect sound");
    }
    startAuditGuidQuery(instance, sessionId, peerId, type);
    Event cached = evt;
    // The cache carries no resolutions; the replay matches this by skipping handleResolutions,
    // which would otherwise log a parse error on the empty text.
    cached.erase("resolutions");
    cachedPeerData.peerInfo = std::move(cached);
    instance.spawn(fireCore(instance, "mainLoadRecentPeers", [](auto& core) { return core.mainLoadRecentPeers(); }),
                   "mainLoadRecentPeers");
    if (root) {
        root->dialogManager().dismissAll();
    }

    // Until the first wait: the record may be replaced (clear) while this event waits.
    PeerInfo& info = pi();
    info.version = peerText(evt, "version");
    // Decided by the core from the peer's version, which must therefore be stored first. A failed
    // call means no support.
    info.isSupportMultiUiSession =
        callCore(instance, [&](auto& core) { return core.isSupportMultiUiSession(info.version); }).value_or(false);
    info.username = peerText(evt, "username");
    info.hostname = peerText(evt, "hostname");
    info.platform = peerText(evt, "platform");
    info.sasEnabled = peerText(evt, "sas_enabled") == "true";

    const std::string current = peerText(evt, "current_display");
    // c stays empty unless the whole text is a number: "1" gives 1, while "1a" consumes one
    // character of two and is reset. Empty text makes stoi throw and leaves c empty.
    std::optional<int> c;
    try {
        std::size_t used = 0;
        c = std::stoi(current, &used);
        if (used != current.size()) {
            c.reset();
        }
    } catch (const std::exception&) {
    }
    if (c) {
        // Set only while it is still -1, so later peer information does not move it.
        // handleSyncPeerInfo falls back to this display when the one in view disappears.
        if (info.primaryDisplay == -1) {
            info.primaryDisplay = *c;
        }
        // With several sessions of the peer and kind, each window keeps the display it shows.
        auto sessions = callCore(
            instance, [&](auto& core) { return core.peerGetSessionsCount(peerId, helpers::connTypeIndex(type)); });
        if (sessions.value_or(0) <= 1) {
            info.currentDisplay = *c;
        }
    } else {
        log::warn(kLogTarget, "peer_info: current_display is no number: " + current);
    }
    if (auto state = CurrentDisplayState::find(instance.registry(), peerId)) {
        state->set(info.currentDisplay);
    }

    // Only these two kinds show displays; file transfer and terminal sessions start their own
    // models and skip the display setup.
    const bool desktop = type == helpers::ConnType::RemoteDesktop || type == helpers::ConnType::ViewCamera;
    if (type == helpers::ConnType::FileTransfer && root) {
        instance.spawn([](std::shared_ptr<FFI> r) -> Task<void> { co_await r->fileModel.onReady(); }(root),
                       "fileModel.onReady");
    } else if (type == helpers::ConnType::Terminal && root) {
        root->terminalModelsOnReady();
    } else if (desktop) {
        const auto list = jsonField(evt, "displays", Event::value_t::array);
        std::vector<Display> displays;
        for (const auto& object : list) {
            displays.push_back(evtToDisplay(object));
        }
        const int count = static_cast<int>(displays.size());
        info.displays.set(std::move(displays));
        info.displaysCount.set(count);

        // The display the user last chose is restored only on a live connection, when it exists in
        // the new list and the peer is not on it already. -1, all displays, needs at least one
        // display. Example: last choice 1 of 3 displays with the peer reporting 0 gives a restore
        // to 1; with the peer reporting 1 there is nothing to do.
        std::optional<int> restore = lastSelectedDisplay;
        const bool validRestore = restore && (*restore == -1 ? count > 0 : *restore >= 0 && *restore < count);
        if (restore && !fromCache && restore != c && validRestore) {
            auto useAll = callCore(
                instance, [&](auto& core) { return core.sessionGetUseAllMyDisplaysForTheRemoteSession(sessionId); });
            // With this option on, tryUseAllMyDisplaysForTheRemoteSession may place the displays
            // itself, starting from display 0, and a restore would work against it.
            if (useAll && *useAll == std::optional<std::string>("Y")) {
                restore.reset();
            }
        } else {
            restore.reset();
        }
        // Cancelled before the new value is stored, so repeated peer information replaces a
        // pending restore instead of adding a second one.
        cancelPendingMonitorRestore();
        pendingMonitorRestore = restore;
        if (restore) {
            // The timer holds only a weak reference, so it does not keep a closed session alive
            // and does nothing once the session is gone.
            pendingMonitorRestoreTimer = instance.scheduler().singleShot(kMonitorRestoreMs, [weak = parent] {
                if (auto r = weak.lock()) {
                    r->applyPendingMonitorRestore();
                }
            });
        }

        // Without displays there is no first image to wait for, so the retry state is left as it
        // stands.
        if (count > 0) {
            // The connection stands again: the retry series and a pending restart reconnection end.
            reconnectTimeout = 1;
            firstOfflineRetryAt.reset();
            resetRestartReconnectState();
            waitForFirstImage.set(true);
            imageRefreshPending = false;
        }
        // A missing feature yields a null value, which is not equal to true; only a JSON true
        // switches privacy mode on.
        info.features.privacyMode =
            jsonField(evt, "features", Event::value_t::object).value("privacy_mode", Event()) == true;
        if (!fromCache) {
            handleResolutions(peerText(evt, "resolutions"));
        }
        if (root) {
            root->elevationModel.onPeerInfo(info);
        }
    }

    // The waits come after the state above: the events the peer sends right behind its peer
    // information (a frame of these displays, an offline box) find it in place.
    if (info.platform == "Android") {
        touchMode = true;
    } else {
        const std::string local =
            callCore(instance, [](auto& core) { return core.mainGetLocalOption("touch-mode"); }).value_or("");
        if (!local.empty()) {
            touchMode = local == "Y";
        } else {
            auto option =
                co_await callCore(instance, [&](auto& core) { return core.sessionGetOption(sessionId, "touch-mode"); });
            touchMode = option && option->has_value() && !(*option)->empty();
        }
    }
    // The size is cast to int to keep the comparison signed. -1, all displays, then passes; as an
    // unsigned value it would become huge and the view would never be updated.
    if (desktop && pi().currentDisplay < static_cast<int>(pi().displays.size())) {
        co_await updateCurDisplay();
    }
    if (type == helpers::ConnType::RemoteDesktop) {
        // Has to come after info.version is stored, since setViewOnly ignores peers below a
        // certain version.
        setViewOnly(peerId, toggleOption(instance, sessionId, "view-only"));
        setShowMyCursor(toggleOption(instance, sessionId, "show-my-cursor"));
    }
    if (desktop) {
        const std::string additions = peerText(evt, "platform_additions");
        if (!additions.empty()) {
            // Malformed additions are logged and the former ones stay, because the decoded value
            // is assigned only after the check. The session setup continues either way.
            try {
                auto decoded = Event::parse(additions);
                if (!decoded.is_object()) {
                    throw std::runtime_error("no object");
                }
                pi().platformAdditions = std::move(decoded);
            } catch (const std::exception& e) {
                log::error(kLogTarget, std::string("Failed to decode platformAdditions ") + e.what());
            }
        }
    }
    // Set after the displays and additions are in place, so whoever reacts to it finds a filled
    // record.
    pi().isSet.set(true);
    stateGlobal(instance).resetLastResolutionGroupValues(peerId);
    // Runs before the input model's update because it may store a different keyboard mode in the
    // core.
    co_await checkDesktopKeyboardMode();
    if (root) {
        co_await root->inputModel.updateKeyboardMode();
    }
    Q_EMIT pi().changed();
    Q_EMIT changed();
    if (!fromCache && root) {
        // Opening further windows can take a while, so it runs as its own task after the changes
        // are announced. The shared pointer passed in keeps the FFI object alive meanwhile.
        instance.spawn(
            [](std::shared_ptr<FFI> r, std::string peer) -> Task<void> {
                co_await r->ffiModel.tryUseAllMyDisplaysForTheRemoteSession(std::move(peer));
            }(root, peerId),
            "tryUseAllMyDisplaysForTheRemoteSession");
    }
}

// Merges later platform additions into the stored ones. Keys missing from the update stay, except
// the virtual display keys. Stored {"a":1, "amyuni_virtual_displays":2} with the update {"b":3}
// becomes {"a":1, "b":3}.
void FfiModel::handlePlatformAdditions(const Event& evt)
{
    auto it = evt.find("platform_additions");
    if (it == evt.end()) {
        return;
    }
    auto& additions = pi().platformAdditions;
    const std::string text = it->is_string() ? it->get<std::string>() : std::string();
    // Empty text, or a value that is no text, reports nothing but the loss of the virtual
    // displays; the other additions stay.
    if (text.empty()) {
        for (const char* key : kVirtualDisplayKeys) {
            additions.erase(key);
        }
    } else {
        try {
            const auto decoded = Event::parse(text);
            if (!decoded.is_object()) {
                throw std::runtime_error("no object");
            }
            for (const auto& [key, value] : decoded.items()) {
                additions[key] = value;
            }
            for (const char* key : kVirtualDisplayKeys) {
                if (!decoded.contains(key)) {
                    additions.erase(key);
                }
            }
        } catch (const std::exception& e) {
            log::error(kLogTarget, std::string("Failed to decode platformAdditions ") + e.what());
        }
    }
    // Written back as text because handlePeerInfo parses this field from text on a replay.
    cachedPeerData.peerInfo["platform_additions"] = additions.dump();
}

// Reacts to a session option changed elsewhere. Only "view-only" uses the value sent along; for
// the other two keys the event is merely the signal to refresh. Unknown keys are ignored.
Task<void> FfiModel::_handleSyncPeerOption(Event evt, std::string peerId)
{
    log::debug(kLogTarget, "_handleSyncPeerOption " + redactedDump(evt));
    const std::string key = peerText(evt, "k");
    if (key == "view-only") {
        // Parsed without exceptions: malformed text gives a discarded value, which is no boolean,
        // so the event has no effect.
        auto value = Event::parse(peerText(evt, "v"), nullptr, false);
        if (value.is_boolean()) {
            setViewOnly(peerId, value.get<bool>());
        }
    } else if (key == "keyboard_mode") {
        if (auto root = parent.lock()) {
            co_await root->inputModel.updateKeyboardMode();
        }
    } else if (key == "input_source") {
        stateGlobal(instance).getInputSource(true);
    }
}

// Switches view-only mode, for peers of version 1.2.0 or later; for older ones the call changes
// nothing at all.
void FfiModel::setViewOnly(const std::string& peerId, bool value)
{
    if (versionCmp(instance, pi().version, "1.2.0") < 0) {
        return;
    }
    if (auto state = ShowRemoteCursorState::find(instance.registry(), peerId)) {
        // View-only always shows the remote cursor; otherwise the user's own option decides. This
        // is set even when the mode itself is unchanged, so the cursor state is right on the first
        // call too.
        state->set(value || toggleOption(instance, sessionId, "show-remote-cursor"));
    }
    if (value != viewOnly) {
        viewOnly = value;
        Q_EMIT changed();
    }
}

void FfiModel::setShowMyCursor(bool value)
{
    if (value != showMyCursor) {
        showMyCursor = value;
        Q_EMIT changed();
    }
}

// Makes sure the session has a keyboard mode that the peer supports. If none of the candidates is
// supported, the setting is left alone.
Task<void> FfiModel::checkDesktopKeyboardMode()
{
    // Returns the first supported mode, so the order of the list is the order of preference.
    auto choose = [&](std::initializer_list<const char*> modes) -> std::optional<std::string> {
        for (const char* mode : modes) {
            if (supportsKeyboardMode(instance, sessionId, mode)) {
                return mode;
            }
        }
        return std::nullopt;
    };
    std::optional<std::string> chosen;
    // With the UI as input source the stored mode is not consulted and "translate" is no
    // candidate: "map" is set when supported, else "legacy".
    if (isInputSourceUi(instance)) {
        chosen = choose({"map", "legacy"});
    } else {
        auto mode = co_await callCore(instance, [&](auto& core) { return core.sessionGetKeyboardMode(sessionId); });
        // A stored mode that is still supported is the user's choice and stays. Example: with
        // "translate" stored but unsupported, and "map" unsupported as well, the list below ends
        // at "legacy".
        if (mode && mode->has_value() && supportsKeyboardMode(instance, sessionId, **mode)) {
            co_return;
        }
        chosen = choose({"map", "translate", "legacy"});
    }
    if (!chosen) {
        co_return;
    }
    const std::string mode = *chosen;
    auto done = co_await callCore(instance, [&](auto& core) { return core.sessionSetKeyboardMode(sessionId, mode); });
    // A failure is only logged; the session then continues with the mode it had.
    if (!done) {
        log::warn(kLogTarget, "sessionSetKeyboardMode failed: " + done.error().message);
    }
}

} // namespace ui
