/*
 * Turns the named events of a session into changes of its models. A dispatcher made by
 * startEventListener or updateEventListener passes an event to dispatch, which looks its "name" up
 * in a static route table and runs the route found there, at once or as an awaited coroutine.
 * Routes call this model, the models of the session root, the window-wide root or the callbacks of
 * the session shell. What a handover to another window needs is also written to cachedPeerData,
 * whose permission map is the one this model reads. States other views watch are found in the
 * instance's registry by peer id.
 */
#include "ffi_model.h"

#include "ffi.h"
#include "file_drop/session_file_drop.h"
#include "fire_core.h"
#include "session_event.h"
#include "session_shell.h"
#include "shared_states.h"

#include <clipboard.h>
#include <dialog_manager.h>
#include <platform_ffi.h>
#include <redact.h>
#include <toasts.h>
#include <translate_options.h>
#include <ui_log.h>

#include <QString>

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <unordered_map>

namespace ui {

namespace {

constexpr std::string_view kLogTarget = "ui::session";

// Cuts ASCII white space from both ends and leaves inner spaces alone; text that is empty or all
// white space gives an empty string.
std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) {
        return {};
    }
    // Needs no check for npos: a character that is not white space was found above. For " a b "
    // first is 1 and last is 3, so substr(1, 3) gives "a b".
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

// What one route of the table gets. `root` is null once the session root is gone: every call on
// its models is skipped then.
struct Ctx
{
    // Apart from `root`, the members refer to the model and to dispatch's own parameters. Those
    // live in dispatch's coroutine frame, which waits for the route, so a waiting route may go on
    // using them; work that outlives the route must copy them.
    FfiModel& model;
    std::shared_ptr<FFI> root;
    FfiModel::Event& evt;
    const bridge::SessionId& session;
    const std::string& peerId;
};

// A route that is done when it returns is a plain call, with no coroutine frame of its own; one
// that may wait is a coroutine. Neither for an event that is known and ignored.
struct Route
{
    Route() = default;
    Route(std::nullptr_t) {}
    template <class F>
    Route(F route)
    {
        // The return type decides: a lambda returning void converts to the plain pointer, while a
        // coroutine lambda returns Task<void>, does not convert and goes to `awaited`. Both
        // members are plain function pointers, so a route lambda cannot capture anything; what it
        // needs comes through Ctx.
        if constexpr (std::is_convertible_v<F, void (*)(Ctx&)>) {
            now = route;
        } else {
            awaited = route;
        }
    }

    void (*now)(Ctx&) = nullptr;
    Task<void> (*awaited)(Ctx&) = nullptr;
};

// The route of one call on the root's models, `F{}(root, evt)`, skipped once the root is gone.
template <class F>
Route onRoot(F)
{
    // The argument of onRoot serves only to deduce F. The call is made on a fresh F{}, so this
    // lambda captures nothing and still converts to the pointer that Route stores. A lambda with
    // captures has no default constructor and would not compile here.
    return [](Ctx& c) {
        if (c.root) {
            F{}(*c.root, c.evt);
        }
    };
}

// The window-wide root's models serve the events of the connection-manager side.
FFI* windowRoot(UiInstance& instance)
{
    return globalFFI(instance);
}

// Built on the first call and kept until the process ends. The keys are views of string literals,
// so a key taken from the table stays valid whatever happens to the event; dispatch relies on that
// for its log text.
const std::unordered_map<std::string_view, Route>& routes()
{
    static const std::unordered_map<std::string_view, Route> table = {
        {"msgbox", [](Ctx& c) -> Task<void> { co_await c.model.handleMsgBox(c.evt, c.session); }},
        {"toast",
         [](Ctx& c) {
             c.model.handleToast(c.evt);
         }},
        // The Windows-session picker comes with the elevation dialogs.
        {"set_multiple_windows_session",
         [](Ctx& c) {
             // A callback of the shell may be unset, so it is tested before the call; the other
             // shell callbacks in this code are treated the same way.
             auto& pick = sessionShell(c.model.instance).windowsSessions;
             if (c.root && pick) {
                 pick(c.session, c.root->dialogManager(), evtText(c.evt, "windows_sessions"));
             }
         }},
        {"peer_info", [](Ctx& c) -> Task<void> { co_await c.model.handlePeerInfo(c.evt, c.peerId, false); }},
        {"sync_peer_info", [](Ctx& c) -> Task<void> { co_await c.model.handleSyncPeerInfo(c.evt, c.peerId); }},
        {"sync_platform_additions",
         [](Ctx& c) {
             c.model.handlePlatformAdditions(c.evt);
         }},
        {"connection_ready",
         [](Ctx& c) {
             c.model.setConnectionType(c.peerId, evtIsTrue(c.evt, "secure"), evtIsTrue(c.evt, "direct"),
                                       evtText(c.evt, "stream_type"));
             // The connection is up, so the timer of a reconnection after a restart must not fire
             // any more.
             c.model.resetRestartReconnectState();
         }},
        {"switch_display", [](Ctx& c) -> Task<void> { co_await c.model.handleSwitchDisplay(c.evt, c.peerId); }},
        {"cursor_data",
         [](Ctx& c) -> Task<void> {
             // Set before the picture is parsed, so the cursor model has the new id even when
             // handleCursorData drops the picture.
             c.model.updateLastCursorId(c.evt);
             co_await c.model.handleCursorData(c.evt);
         }},
        {"cursor_id",
         [](Ctx& c) {
             c.model.updateLastCursorId(c.evt);
             c.model.handleCursorId(c.evt);
         }},
        {"cursor_position",
         [](Ctx& c) {
             if (c.root) {
                 c.root->cursorModel.updateCursorPosition(c.evt, c.peerId);
             }
         }},
        {"clipboard",
         [](Ctx& c) {
             clipboard(c.model.instance).setText(QString::fromStdString(evtText(c.evt, "content")));
         }},
        {"permission",
         [](Ctx& c) {
             c.model.updatePermission(c.evt, c.peerId);
         }},
        {"chat_client_mode",
         [](Ctx& c) -> Task<void> {
             if (c.root) {
                 co_await c.root->chatModel.onChatClientMode(c.evt);
             }
         }},
        {"chat_server_mode",
         [](Ctx& c) -> Task<void> {
             if (c.root) {
                 co_await c.root->chatModel.onChatServerMode(c.evt);
             }
         }},
        {"terminal_response", onRoot([](FFI& root, FfiModel::Event& evt) { root.routeTerminalResponse(evt); })},
        {"file_dir", onRoot([](FFI& root, FfiModel::Event& evt) { root.fileModel.receiveFileDir(evt); })},
        {"empty_dirs", onRoot([](FFI& root, FfiModel::Event& evt) { root.fileModel.receiveEmptyDirs(evt); })},
        {"job_progress", onRoot([](FFI& root, FfiModel::Event& evt) { root.fileModel.jobController.tryUpdateJobProgress(evt); })},
        {"job_done",
         [](Ctx& c) -> Task<void> {
             // jobDone runs for its own effect as well as for its answer; the file lists are
             // refreshed only when it returns true.
             if (c.root && c.root->fileModel.jobController.jobDone(c.evt)) {
                 co_await c.root->fileModel.refreshAll();
             }
         }},
        {"job_error", onRoot([](FFI& root, FfiModel::Event& evt) { root.fileModel.handleJobError(evt); })},
        {"override_file_confirm", onRoot([](FFI& root, FfiModel::Event& evt) { root.fileModel.postOverrideFileConfirm(evt); })},
        {"load_last_job",
         [](Ctx& c) -> Task<void> {
             if (c.root) {
                 co_await c.root->fileModel.jobController.loadLastJob(c.evt);
             }
         }},
        {"update_folder_files", onRoot([](FFI& root, FfiModel::Event& evt) { root.fileModel.jobController.updateFolderFiles(evt); })},
        {"add_connection", onRoot([](FFI& root, FfiModel::Event& evt) { root.serverModel.addConnection(evt); })},
        {"on_client_remove", onRoot([](FFI& root, FfiModel::Event& evt) { root.serverModel.onClientRemove(evt); })},
        {"update_quality_status", onRoot([](FFI& root, FfiModel::Event& evt) { root.qualityMonitorModel.updateQualityStatus(evt); })},
        {"update_block_input_state",
         [](Ctx& c) {
             c.model.updateBlockInputState(c.evt, c.peerId);
         }},
        {"update_privacy_mode", [](Ctx& c) -> Task<void> { co_await c.model.updatePrivacyMode(c.session, c.peerId); }},
        {"show_elevation",
         [](Ctx& c) {
             if (c.root) {
                 c.root->serverModel.setShowElevation(evtIsTrue(c.evt, "show"));
             }
         }},
        {"cancel_msgbox",
         [](Ctx& c) {
             c.model.cancelMsgBox(c.evt, c.session);
         }},
        {"switch_back",
         [](Ctx& c) -> Task<void> {
             // The tab to close is named by the event's own "peer_id", not by the peer this
             // dispatcher was made for.
             const std::string peer = evtText(c.evt, "peer_id");
             UiInstance& instance = c.model.instance;
             const bridge::SessionId session = c.session;
             auto switched =
                 co_await callCore(instance, [&session](auto& core) { return core.sessionSwitchSides(session); });
             // A failed switch is only logged, and the connection is closed all the same.
             if (!switched) {
                 log::warn(kLogTarget, "sessionSwitchSides failed: " + switched.error().message);
             }
             // Read from the shell after the wait above, so the callback used is the one set at
             // that moment.
             if (auto& close = sessionShell(instance).closeConnection) {
                 co_await close(peer);
             }
         }},
        {"portable_service_running",
         [](Ctx& c) {
             c.model._handlePortableServiceRunning(c.evt);
         }},
        {"on_url_scheme_received", [](Ctx& c) -> Task<void> { co_await c.model.onUrlSchemeReceived(c.evt); }},
        {"on_voice_call_waiting",
         [](Ctx& c) {
             if (c.root) {
                 c.root->chatModel.onVoiceCallWaiting();
             }
         }},
        {"on_voice_call_started",
         [](Ctx& c) {
             if (c.root) {
                 c.root->chatModel.onVoiceCallStarted();
             }
         }},
        {"on_voice_call_closed",
         [](Ctx& c) {
             if (c.root) {
                 c.root->chatModel.onVoiceCallClosed();
             }
         }},
        {"on_voice_call_incoming",
         [](Ctx& c) {
             if (c.root) {
                 c.root->chatModel.onVoiceCallIncoming();
             }
         }},
        {"update_voice_call_state", onRoot([](FFI& root, FfiModel::Event& evt) { root.serverModel.updateVoiceCallState(evt); })},
        // Expected to be registered for the peer: a missing entry fails the event.
        {"fingerprint",
         [](Ctx& c) {
             const std::string fingerprint = evtText(c.evt, "fingerprint");
             auto state = FingerprintState::find(c.model.instance.registry(), c.peerId);
             if (!state) {
                 throw std::runtime_error("no fingerprint state for " + c.peerId);
             }
             state->set(fingerprint);
         }},
        {"sync_peer_hash_password_to_personal_ab",
         [](Ctx& c) -> Task<void> {
             UiInstance& instance = c.model.instance;
             // Other windows ignore the event, and so does the main window when "id" or "hash" is
             // absent. The address book changed below is the window-wide root's, not the
             // session's.
             if (instance.desktopType != DesktopType::main || !c.evt.contains("id") || !c.evt.contains("hash")) {
                 co_return;
             }
             const std::string id = evtText(c.evt, "id");
             const std::string hash = evtText(c.evt, "hash");
             if (FFI* global = windowRoot(instance)) {
                 co_await global->abModel.changePersonalHashPassword(id, hash);
             }
         }},
        {"cm_file_transfer_log",
         [](Ctx& c) {
             if (FFI* global = windowRoot(c.model.instance)) {
                 global->cmFileModel.onFileTransferLog(c.evt);
             }
         }},
        {"cm_choose_drop_folder",
         [](Ctx& c) -> Task<void> { co_await chooseDropFolderOnHost(c.model.instance, c.evt); }},
        {"file_drop_target",
         [](Ctx& c) {
             SessionFileDrop::onTarget(c.model.instance, c.session, evtText(c.evt, "dir"));
         }},
        {"file_offer",
         [](Ctx& c) {
             // An event without "files" is passed on as an empty JSON list, so the receiver still
             // gets text that parses.
             SessionFileDrop::onOffer(c.model.instance, c.session, evtText(c.evt, "files", "[]"));
         }},
        {"sync_peer_option", [](Ctx& c) -> Task<void> { co_await c.model._handleSyncPeerOption(c.evt, c.peerId); }},
        {"follow_current_display",
         [](Ctx& c) {
             c.model.handleFollowCurrentDisplay(c.evt, c.peerId);
         }},
        {"use_texture_render",
         [](Ctx& c) {
             c.model._handleUseTextureRender(c.evt, c.session);
         }},
        {"selected_files", nullptr},
        {"send_emptry_dirs", nullptr},
        // The main window runs its remote-desktop tabs' sessions.
        {"record_status",
         [](Ctx& c) {
             // Only window kinds that show a remote screen follow the recording state; elsewhere
             // the event has no effect.
             const auto kind = c.model.instance.desktopType;
             const bool shows =
                 kind == DesktopType::main || kind == DesktopType::remote || kind == DesktopType::viewCamera;
             const bool start = evtIsTrue(c.evt, "start");
             if (shows && c.root) {
                 c.root->recordingModel.updateStatus(start);
             }
         }},
        {"printer_request", [](Ctx& c) -> Task<void> { co_await c.model._handlePrinterRequest(c.evt, c.session); }},
        {"screenshot",
         [](Ctx& c) {
             c.model._handleScreenshot(c.evt, c.session);
         }},
        {"exit_relative_mouse_mode",
         [](Ctx& c) {
             if (c.root) {
                 c.root->inputModel.exitRelativeMouseModeWithKeyRelease();
             }
         }},
    };
    return table;
}

} // namespace

FfiModel::FfiModel(UiInstance& instance, const bridge::SessionId& sessionId)
    : instance(instance)
    , sessionId(sessionId)
{
    clear();
}

bool FfiModel::keyboard() const
{
    auto it = permissions.find("keyboard");
    return it == permissions.end() || it->second;
}

// Returns the session state to that of a new connection, but not all of it: the display rectangle,
// the reconnection delay, the first-image flags and the cached cursors stay. `permissions` refers
// to the cached data's map, so clearing it empties the cached copy too, after which keyboard() is
// true again.
void FfiModel::clear()
{
    // The old record is destroyed here, so a reference taken from pi() before this call is
    // dangling after it.
    m_pi = std::make_unique<PeerInfo>();
    lastSelectedDisplay.reset();
    cancelPendingMonitorRestore();
    secure.reset();
    direct.reset();
    retryTimer.cancel();
    retryTimer = {};
    restartReconnectTimer.cancel();
    restartReconnectTimer = {};
    permissions.clear();
    waitForImageTimer.cancel();
    screenshotTimer.cancel();
}

void FfiModel::_handleScreenshot(const Event& evt, const bridge::SessionId& session)
{
    // The answer ends the toolbar entry's busy time.
    screenshotTimer.cancel();
    // Done before the root and the callback are looked at, so the busy time ends even when no
    // dialog can be shown.
    screenshotTimer = {};
    auto root = parent.lock();
    auto& show = sessionShell(instance).screenshot;
    if (root && show) {
        show(session, root->dialogManager(), evtText(evt, "msg"));
    }
}

// Takes its arguments by value because it is a coroutine: they must live in its frame while the
// dialog is open. The local `root` likewise keeps the dialog manager alive until `show` has
// finished.
Task<void> FfiModel::_handlePrinterRequest(Event evt, bridge::SessionId session)
{
    // Logged before the event is moved into the dialog call, and through redactedDump rather than
    // as raw text.
    log::debug(kLogTarget, "_handlePrinterRequest " + redactedDump(evt));
    auto root = parent.lock();
    auto& show = sessionShell(instance).printerRequest;
    if (root && show) {
        co_await show(session, root->dialogManager(), std::move(evt));
    }
}

FfiModel::Dispatcher FfiModel::startEventListener(const bridge::SessionId& session, const std::string& peerId)
{
    // Not a coroutine: each event's frame holds its own copies, whatever becomes of the callback.
    return [this, session, peerId](Event event) { return dispatch(std::move(event), session, peerId); };
}

void FfiModel::updateEventListener(const bridge::SessionId& session, const std::string& peerId)
{
    // The assignment drops the previous handler, and the new one lives only as long as this member
    // holds it. It must therefore be stored here before it is registered; a temporary would expire
    // at once.
    m_fallback = std::make_shared<PlatformFFI::Handler>(
        [this, session, peerId](const Event& event) { return dispatch(event, session, peerId); });
    platformFFI(instance).setEventCallback(m_fallback);
}

Task<void> FfiModel::dispatch(Event evt, bridge::SessionId session, std::string peerId)
{
    // Held for the whole event: a handler that waits keeps the models it calls.
    auto root = parent.lock();
    // An event that is not a JSON object also ends here, since find gives end() for it. The
    // iterator points into the event and must not be used once a route has run.
    auto name = evt.find("name");
    if (name == evt.end() || !name->is_string()) {
        log::debug(kLogTarget,
                   "Event is not handled in the fixed branch: " + (name == evt.end() ? "null" : name->dump()));
        co_return;
    }
    const auto& table = routes();
    auto route = table.find(name->get_ref<const std::string&>());
    if (route == table.end()) {
        log::debug(kLogTarget, "Event is not handled in the fixed branch: " + name->get<std::string>());
        co_return;
    }
    // The route may take the event over; the table's key names it from here on.
    const std::string_view nameText = route->first;
    const Route& handler = route->second;
    // Events listed with nullptr stop here quietly, while a name that is not in the table was
    // logged above.
    if (!handler.now && !handler.awaited) {
        co_return;
    }
    Ctx ctx{*this, std::move(root), evt, session, peerId};
    // The failure is kept as text and logged after the try block. It does not reach the caller, so
    // one bad event does not stop those that follow; changes the handler made before it threw
    // remain.
    std::string failure;
    try {
        if (handler.now) {
            handler.now(ctx);
        } else {
            co_await handler.awaited(ctx);
        }
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown failure";
    }
    if (!failure.empty()) {
        log::warn(kLogTarget, "Failed to handle session event " + std::string(nameText) + ": " + redactText(failure));
    }
}

void FfiModel::setPermissions(const std::map<std::string, bool>& granted)
{
    // Replaces the whole map, unlike updatePermission, which merges. `granted` must not be this
    // model's own map or the cached one, which are the same object: it would be emptied before it
    // is copied.
    permissions.clear();
    permissions.insert(granted.begin(), granted.end());
}

void FfiModel::setConnectionType(const std::string& peerId, bool isSecure, bool isDirect, const std::string& streamType)
{
    // Stored twice on purpose: the cached copy travels with a session handed to another window,
    // the members serve this one. The registry entry is updated only if it exists.
    cachedPeerData.secure = isSecure;
    cachedPeerData.direct = isDirect;
    cachedPeerData.streamType = streamType;
    secure = isSecure;
    direct = isDirect;
    if (auto type = ConnectionTypeState::find(instance.registry(), peerId)) {
        type->setSecure(isSecure);
        type->setDirect(isDirect);
        type->setStreamType(streamType);
    }
}

void FfiModel::resetRestartReconnectState()
{
    restartReconnectTimer.cancel();
    restartReconnectTimer = {};
}

std::optional<int> FfiModel::takePendingMonitorRestore()
{
    pendingMonitorRestoreTimer.cancel();
    // The exchange leaves the member empty, so the pending display is handed out once; a second
    // call returns nothing.
    return std::exchange(pendingMonitorRestore, std::nullopt);
}

void FfiModel::cancelPendingMonitorRestore()
{
    pendingMonitorRestoreTimer.cancel();
    pendingMonitorRestoreTimer = {};
    pendingMonitorRestore.reset();
}

void FfiModel::updatePermission(const Event& evt, const std::string& peerId)
{
    const bool hadKeyboard = keyboard();
    // Changes are gathered in a copy, so a value that is not a text throws before anything has
    // been changed. Keys the event does not name keep their value: with {"clipboard": true}
    // stored, an event with "audio": "false" gives clipboard true and audio false. Any text other
    // than "true" withdraws the permission.
    std::map<std::string, bool> next = permissions;
    for (const auto& [key, value] : evt.items()) {
        if (key != "name" && !key.empty()) {
            if (!value.is_string()) {
                throw std::runtime_error("permission \"" + key + "\" is not a text");
            }
            next[key] = value.get<std::string>() == "true";
        }
    }
    permissions = std::move(next);
    auto root = parent.lock();
    // Only remote-desktop sessions need the keyboard state, and for them its absence is an error.
    // Other connection types skip it.
    if (root && root->connType == helpers::ConnType::RemoteDesktop) {
        auto state = KeyboardEnabledState::find(instance.registry(), peerId);
        if (!state) {
            throw std::runtime_error("no keyboard state for " + peerId);
        }
        state->set(keyboard());
    }
    // Acts on the change from granted to withdrawn, not on the state itself. A first "keyboard":
    // "false" ends relative mouse mode and shows the toast; a repeated one finds hadKeyboard
    // already false and does nothing here.
    auto withdrawn = permissions.find("keyboard");
    if (hadKeyboard && withdrawn != permissions.end() && !withdrawn->second && root &&
        root->inputModel.relativeMouseModeEnabled.get()) {
        root->inputModel.setRelativeMouseMode(false);
        showToast(instance, translate(instance, "rel-mouse-permission-lost-tip"));
    }
    Event shown = Event::object();
    for (const auto& [key, value] : permissions) {
        shown[key] = value;
    }
    log::debug(kLogTarget, "updatePermission: " + shown.dump());
    Q_EMIT changed();
}

void FfiModel::updateBlockInputState(const Event& evt, const std::string& peerId)
{
    const bool on = evtText(evt, "input_state") == "on";
    Q_EMIT changed();
    // The value is kept only in the registry entry, not in this model; without an entry for the
    // peer it is dropped.
    if (auto state = BlockInputState::find(instance.registry(), peerId)) {
        state->set(on);
    }
}

Task<void> FfiModel::updatePrivacyMode(bridge::SessionId session, std::string peerId)
{
    Q_EMIT changed();
    // Whatever fails here leaves the registry as it was.
    auto on = callCore(instance, [&](auto& core) { return core.sessionGetToggleOptionSync(session, "privacy-mode"); });
    if (!on) {
        co_return;
    }
    // Stays empty when privacy mode is off, so the state tells off from on by the text alone. When
    // it is on, the text is the implementation key, with a fixed default if the option is unset.
    std::string value;
    if (*on) {
        auto key = co_await callCore(
            instance, [&](auto& core) { return core.sessionGetOption(session, "privacy-mode-impl-key"); });
        if (!key) {
            co_return;
        }
        value = key->value_or("privacy_mode_impl_mag");
    }
    if (auto state = PrivacyModeState::find(instance.registry(), peerId)) {
        state->set(value);
    }
}

void FfiModel::handleToast(const Event& evt)
{
    const std::string type = evtText(evt, "type", "info");
    const std::string text = evtText(evt, "text");
    const std::int64_t ms = evtInteger(evt, "dur_msec", kToastDefaultMs);
    auto& show = sessionShell(instance).toast;
    if (!show) {
        return;
    }
    // An empty text means the loading toast, whatever the type says. Otherwise any type that
    // contains "error" gives the error look, and only the text is translated. Without "dur_msec"
    // the toast gets 2000 ms.
    if (text.empty()) {
        show(SessionToastKind::loading, {}, ms);
    } else {
        show(type.find("error") != std::string::npos ? SessionToastKind::error : SessionToastKind::plain,
             translate(instance, text), ms);
    }
}

Task<void> FfiModel::onUrlSchemeReceived(Event evt)
{
    const std::string url = trimmed(evtText(evt, "url"));
    auto& shell = sessionShell(instance);
    auto prefix = callCore(instance, [](auto& core) { return core.mainUriPrefixSync(); });
    // The tests run from left to right, so the link handler is called only for a URL that starts
    // with a known, non-empty prefix. If it returns false, the URL goes on to the checks below.
    if (prefix && !prefix->empty() && url.starts_with(*prefix) && shell.handleUriLink && shell.handleUriLink(url)) {
        co_return;
    }
    if (url == "close") {
        log::info(kLogTarget, "closing all instances");
        // After the current event: the window that closes is the one running it.
        co_await instance.delay(0);
        // The shell is asked again instead of using the reference from before the delay, as other
        // work may have run meanwhile.
        if (auto& closeAll = sessionShell(instance).closeAllWindows) {
            co_await closeAll();
        }
        co_return;
    }
    // Whatever was neither handled as a link nor "close", an empty URL included, just brings the
    // window to the front.
    if (shell.windowOnTop) {
        shell.windowOnTop();
    }
}

void FfiModel::updateLastCursorId(const Event& evt)
{
    const std::string id = evtText(evt, "id");
    if (auto root = parent.lock()) {
        root->cursorModel.id = id;
    }
}

Task<void> FfiModel::handleCursorData(Event evt)
{
    // A picture that breaks the size rules is dropped before it is kept for a handover.
    auto image = parseCursorData(evt);
    if (!image) {
        co_return;
    }
    // The picture was parsed into `image` first, so the event can be moved into the cache here. It
    // is cached even when the session root is gone and nothing is drawn.
    cachedPeerData.addCursorData(std::move(evt));
    if (auto root = parent.lock()) {
        co_await root->cursorModel.updateCursorData(std::move(*image));
    }
}

void FfiModel::handleCursorId(const Event& evt)
{
    // Only the latest id event is kept: each one replaces the one before, while cursor pictures go
    // through addCursorData.
    cachedPeerData.lastCursorId = evt;
    if (auto root = parent.lock()) {
        root->cursorModel.updateCursorId(evt);
    }
}

void FfiModel::_handlePortableServiceRunning(const Event& evt)
{
    const bool running = evtIsTrue(evt, "running");
    if (auto root = parent.lock()) {
        root->elevationModel.setRunning(running);
    }
}

} // namespace ui
