/*
 * Ties one session's models to the core. create builds the root and gives its models a weak
 * pointer back to it; start adds or joins the session in the core and listens to its stream;
 * handleItem sorts the items into events, pixel frames and textures and spawns their longer work
 * as tasks. Work that waits mostly holds the root weakly and locks it again after each wait, while
 * onEvent2UIRgba keeps it alive throughout. The closed flag, set by close and by a "close" event,
 * makes handleItem ignore items until start clears it.
 */
#include "ffi.h"

#include "monitors.h"

#include <dialog_manager.h>
#include <platform_ffi.h>
#include <redact.h>
#include <ui_log.h>
#include <window_calls.h>

#include <cstdio>
#include <exception>

namespace ui {

namespace {

constexpr std::string_view kLogTarget = "ui::session";

std::string reason(const CoreError& error)
{
    return error.message.empty() ? error.code : error.message;
}

// A real number with a fraction, as the option's readers expect ("1.0", not "1").
std::string realText(double value)
{
    const nlohmann::ordered_json number = value;
    std::string text = number.dump();
    // NaN and infinity are dumped as "null", which must stay as it is: "null.0" would break the
    // JSON that canvasConfigText builds around it.
    if (text.find_first_of(".eE") == std::string::npos && text != "null") {
        text += ".0";
    }
    return text;
}

// Both parameters are taken by value, so the coroutine's frame owns the call and its label however
// long the spawned task runs.
Task<void> logFailure(Task<CoreResult<void>> call, std::string what)
{
    auto done = co_await std::move(call);
    if (!done) {
        log::warn(kLogTarget, what + " failed: " + reason(done.error()));
    }
}

} // namespace

std::shared_ptr<FFI> FFI::create(UiInstance& instance, std::optional<bridge::SessionId> sessionId)
{
    auto root = std::make_shared<FFI>(Key(), instance, sessionId);
    // The models can be linked only now, as no weak pointer to the root exists while its
    // constructor runs. They hold it weakly because the root owns them: a shared pointer would be
    // a cycle that keeps it alive for good.
    const std::weak_ptr<FFI> weak = root;
    root->m_self = weak;
    root->imageModel.parent = weak;
    root->ffiModel.parent = weak;
    root->cursorModel.parent = weak;
    root->canvasModel.parent = weak;
    root->serverModel.parent = weak;
    root->chatModel.parent = weak;
    root->cmFileModel.parent = weak;
    root->fileModel.setParent(weak);
    root->qualityMonitorModel.parent = weak;
    root->recordingModel.parent = weak;
    root->inputModel.parent = weak;
    root->textureModel.parent = weak;
    return root;
}

// Inside the initialisers a bare sessionId is the optional parameter; this->sessionId is the
// member, which holds the caller's id or a random one, and is what the models need.
FFI::FFI(Key, UiInstance& instance, std::optional<bridge::SessionId> sessionId)
    : instance(instance)
    , sessionId(sessionId.value_or(bridge::SessionId::randomV4()))
    , imageModel(instance, this->sessionId)
    , ffiModel(instance, this->sessionId)
    , canvasModel(instance, this->sessionId)
    , serverModel(instance)
    , chatModel(instance)
    , fileModel(instance)
    , inputModel(instance, this->sessionId)
    , cmFileModel(instance)
    , recentPeersModel(instance, "recent peer", "load_recent_peers")
    , favoritePeersModel(instance, "fav peer", "load_fav_peers")
    , lanPeersModel(instance, "discovered peer", "load_lan_peers")
{}

// The stream's port closes with the root: nothing is delivered to a root that is gone.
FFI::~FFI()
{
    m_stream.cancel();
}

OverlayDialogManager& FFI::dialogManager()
{
    if (!m_dialogManager) {
        m_dialogManager = std::make_unique<OverlayDialogManager>(instance);
    }
    return *m_dialogManager;
}

CoreResult<void> FFI::start(const std::string& peerId, SessionStart options)
{
    using helpers::ConnType;
    // Cleared before the stream is listened to, as handleItem ignores the items of a closed root.
    closed = false;
    // The first option that is set wins: with isFileTransfer and isTerminal both on, the type is
    // FileTransfer. An RDP session is kept as PortForward. Chat, canvas and cursor are prepared
    // only for a remote desktop.
    if (options.isFileTransfer) {
        connType = ConnType::FileTransfer;
    } else if (options.isViewCamera) {
        connType = ConnType::ViewCamera;
    } else if (options.isPortForward || options.isRdp) {
        connType = ConnType::PortForward;
    } else if (options.isTerminal) {
        connType = ConnType::Terminal;
    } else {
        connType = ConnType::RemoteDesktop;
        chatModel.resetClientMode();
        canvasModel.id = peerId;
        cursorModel.peerId = peerId;
    }

    // Without a tab window the session is new and is added to the core. With a window and a
    // display it joins the existing session for the given displays. With a window but no display
    // nothing is added, and the stream is started for the session id as it is.
    if (!options.session.tabWindowId) {
        auto added = callCore(instance, [&](auto& core) {
            return core.sessionAddSync(sessionId, peerId, options.isFileTransfer, options.isViewCamera,
                                       options.isPortForward, options.isRdp, options.isTerminal,
                                       options.switchUuid.value_or(""), options.session.forceRelay.value_or(false),
                                       options.session.password.value_or(""),
                                       options.session.isSharedPassword.value_or(false), options.connToken);
        });
        if (!added) {
            return added.error();
        }
    } else if (options.session.display) {
        if (!options.session.displays) {
            log::error(kLogTarget, "Unreachable, failed to add existed session to " + peerId +
                                       ", the displays is null while display is " +
                                       std::to_string(*options.session.display));
            return {};
        }
        auto added = callCore(instance, [&](auto& core) {
            return core.sessionAddExistedSync(peerId, sessionId, *options.session.displays, options.isViewCamera);
        });
        if (!added) {
            return added.error();
        }
        // The call can succeed and still answer with an error text; an empty answer means the
        // session was joined.
        if (!added->empty()) {
            log::error(kLogTarget, "Unreachable, failed to add existed session to " + peerId + ", " + *added);
            return {};
        }
        ffiModel.pi().currentDisplay = *options.session.display;
    }

    instance.spawn(inputModel.updateTrackpadSpeed(), "trackpad speed");

    bridge::TarnwickImpl* core = platformFFI(instance).core();
    if (!core) {
        return coreUnavailable();
    }
    const bool withDisplays = options.session.tabWindowId && options.session.display && options.session.displays;
    auto stream = withDisplays ? core->sessionStartWithDisplays(sessionId, peerId, *options.session.displays)
                               : core->sessionStart(sessionId, peerId);
    // Needed before listen below: handleItem passes parsed events to this dispatcher and drops
    // them while there is none.
    m_dispatcher = ffiModel.startEventListener(sessionId, peerId);
    imageModel.updateUserTextureRender();
    auto gpu = callCore(instance, [](auto& core) { return core.mainHasGpuTextureRender(); });
    if (!gpu) {
        return gpu.error();
    }
    m_hasGpuTextureRender = *gpu;
    // After the answer: the display's GPU texture is registered only when the core renders them.
    if (connType == ConnType::RemoteDesktop || connType == ConnType::ViewCamera) {
        textureModel.updateCurrentDisplay(options.session.display.value_or(0));
    }
    // These are for replayCachedData: the window to ask, and whether a single display was moved.
    // Resetting the flag lets the first item of the new stream schedule one replay.
    m_tabWindowId = options.session.tabWindowId;
    m_movedDisplay = options.session.display;
    m_replayScheduled = false;

    // Each item's work is a task of its own: a waiting dispatch does not hold back the frames.
    m_stream = stream.listen([weak = m_self, &ui = instance, session = sessionId.toString()](bridge::EventToUI item) {
        // The instance and the session text are captured apart from the root, so that a frame can
        // be given back even when the root is gone.
        handleItem(weak, ui, session, std::move(item));
    });
    id = peerId;
    return {};
}

void FFI::handleItem(const std::weak_ptr<FFI>& weak, UiInstance& instance, const std::string& session,
                     bridge::EventToUI item)
{
    // An ending instance takes no more work: the item is dropped as its task would have been.
    if (instance.ending()) {
        return;
    }
    auto root = weak.lock();
    const auto* rgba = item.asRgba();
    if (!root || root->closed) {
        // Ignored, but a frame is still given back: the core holds its buffer until then.
        if (rgba) {
            platformFFI(instance).nextRgba(session, rgba->field0);
        }
        return;
    }
    // The flag is set before the spawn, so the items that follow do not schedule a second replay.
    if (root->m_tabWindowId && !root->m_replayScheduled) {
        root->m_replayScheduled = true;
        instance.spawn(replayCachedData(weak, instance), "cached session data");
    }
    if (const auto* event = item.asEvent()) {
        if (event->field0 == "close") {
            // Only the flag changes here: the models keep their state until close clears them.
            root->closed = true;
            log::info(kLogTarget, "Exit session event loop");
            return;
        }
        FfiModel::Event parsed;
        std::string error;
        try {
            parsed = FfiModel::Event::parse(event->field0);
            // Text such as "[]" parses without throwing, so the type is checked too and takes the
            // same error path.
            if (!parsed.is_object()) {
                error = "not a JSON object";
            }
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (!error.empty()) {
            // The text and the parser's message (which quotes it) may carry a password.
            log::error(kLogTarget, redactText("json.decode fail1(): " + error + ", " + event->field0));
            return;
        }
        if (root->m_dispatcher) {
            // The dispatch's frame holds what it needs; the root is not kept for it.
            auto dispatch = root->m_dispatcher(std::move(parsed));
            root.reset();
            instance.spawn(std::move(dispatch), "session stream item");
        }
        return;
    }
    if (rgba) {
        const std::int32_t display = rgba->field0;
        auto& binding = platformFFI(instance);
        const std::uint64_t size = binding.getRgbaSize(session, display);
        // When there are no bytes, or no view of them below, onRgba is not reached, so the frame
        // has to be given back here.
        if (size == 0) {
            binding.nextRgba(session, display);
            return;
        }
        auto view = binding.getRgba(session, display, static_cast<std::size_t>(size));
        if (!view) {
            binding.nextRgba(session, display);
            return;
        }
        instance.spawn(firstFrameWork(weak), "first frame work");
        // onRgba releases the frame, also when the root goes while it decodes; it is not kept
        // alive for it.
        ImageModel& model = root->imageModel;
        root.reset();
        instance.spawn(model.onRgba(display, *view), "session stream item");
        return;
    }
    if (const auto* texture = item.asTexture()) {
        log::info(kLogTarget, "EventToUI_Texture display:" + std::to_string(texture->field0) +
                                  ", gpuTexture:" + (texture->field1 ? "true" : "false"));
        // A texture that is not a GPU one is accepted in any case; a GPU one only if the core said
        // at start that it renders them.
        if (!texture->field1 || root->m_hasGpuTextureRender) {
            root->textureModel.setTextureType(texture->field0, texture->field1);
            instance.spawn(firstFrameWork(weak), "first frame work");
        } else {
            log::info(kLogTarget, "the gpuTexture is not supported.");
        }
    }
}

Task<void> FFI::replayCachedData(std::weak_ptr<FFI> weak, UiInstance& instance)
{
    // Right after the current work: the item that scheduled it goes first.
    co_await instance.delay(0);
    auto root = weak.lock();
    if (!root || !root->m_tabWindowId) {
        co_return;
    }
    const std::string peerId = root->id;
    // "close" is true when start was given no display and false when it was given one, display 0
    // included.
    const nlohmann::ordered_json argument = {{"id", peerId}, {"close", !root->m_movedDisplay.has_value()}};
    const int window = *root->m_tabWindowId;
    // The root is let go during the wait, so a slow window does not keep a finished session alive.
    // What is needed afterwards was copied before.
    root.reset();
    auto answer = co_await awaitReply(instance.scheduler(),
                                      callWindow(instance, window, "get_cached_session_data", argument.dump()));
    root = weak.lock();
    if (!root) {
        co_return;
    }
    if (!answer || !answer->is_string() || answer->get<std::string>().empty()) {
        log::error(kLogTarget, "Unreachable, the cached data is empty.");
        co_return;
    }
    auto data = CachedPeerData::fromString(answer->get<std::string>());
    if (!data) {
        log::error(kLogTarget, "Unreachable, the cached data cannot be decoded.");
        co_return;
    }
    // The permissions are read first because the next call moves the data away.
    root->ffiModel.setPermissions(data->permissions);
    co_await root->ffiModel.handleCachedPeerData(std::move(*data), peerId);
    root = weak.lock();
    if (!root) {
        co_return;
    }
    // Read after the cached data was handled, since that may set the displays, and copied because
    // the root is released before the refresh.
    const int current = root->ffiModel.pi().currentDisplay;
    const bridge::SessionId session = root->sessionId;
    auto displays = displayIndices(current, static_cast<int>(root->ffiModel.pi().displays.size()));
    root.reset();
    co_await sessionRefreshVideo(instance, session, std::move(displays));
    root = weak.lock();
    if (!root) {
        co_return;
    }
    // A negative current display would become a huge number as size_t, so -1 asks for display 0
    // instead. The root stays locked during this last wait.
    co_await logFailure(callCore(instance,
                                 [&](auto& core) {
                                     return core.sessionRequestNewDisplayInitMsgs(
                                         root->sessionId, static_cast<std::size_t>(current < 0 ? 0 : current));
                                 }),
                        "sessionRequestNewDisplayInitMsgs");
}

Task<void> FFI::firstFrameWork(std::weak_ptr<FFI> weak)
{
    // A root that went before the task began is skipped; otherwise the lock lasts until the work
    // ends.
    if (auto root = weak.lock()) {
        co_await root->onEvent2UIRgba();
    }
}

Task<void> FFI::onEvent2UIRgba()
{
    // Held for the whole work: the steps below run on this root.
    auto self = m_self.lock();
    // This runs for frame after frame; the two flags keep their blocks from running again until
    // something sets them anew.
    if (ffiModel.waitForImageDialogShown.get()) {
        ffiModel.waitForImageDialogShown.set(false);
        ffiModel.cancelWaitForImageTimer();
        clearWaitingForImage(dialogManager(), sessionId);
    }
    if (ffiModel.waitForFirstImage.get()) {
        // Cleared before the first wait, so a frame that arrives while the view style is being
        // updated does not start the same work again.
        ffiModel.waitForFirstImage.set(false);
        ffiModel.resetRestartReconnectState();
        dialogManager().dismissAll();
        // An exception is held back so that a pending monitor restore still runs, and is thrown
        // again after it. A scroll style error is milder: it is logged and the steps go on.
        std::exception_ptr failure;
        try {
            co_await canvasModel.updateViewStyle();
            if (auto scrollStyle = co_await canvasModel.updateScrollStyle(); !scrollStyle) {
                log::error(kLogTarget, scrollStyle.error());
            }
            co_await canvasModel.initializeEdgeScrollEdgeThickness();
            for (const auto& callback : imageModel.callbacksOnFirstImage) {
                callback(id);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        applyPendingMonitorRestore();
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return;
    }
    // With the first image already handled, a restore requested since then is picked up by the
    // next frame.
    applyPendingMonitorRestore();
}

void FFI::applyPendingMonitorRestore()
{
    // Taking the request uses it up, even if the root is closed or the display turns out not to
    // exist, so it is not tried again on later frames.
    const auto display = ffiModel.takePendingMonitorRestore();
    if (!display || closed) {
        return;
    }
    const auto count = static_cast<int>(ffiModel.pi().displays.size());
    // With two displays 0, 1 and -1 are valid, while 2 and -2 are not; with no displays even -1 is
    // refused.
    const bool valid = *display == -1 ? count > 0 : *display >= 0 && *display < count;
    if (valid) {
        openMonitorInTheSameTab(*this, *display);
    }
}

void FFI::initializeCursorAndCanvas()
{
    // Without a rectangle for the displays the origin falls back to 0, 0.
    const auto rect = ffiModel.displaysRect();
    cursorModel.updateDisplayOrigin(rect ? rect->left() : 0, rect ? rect->top() : 0);
}

Task<void> FFI::close(bool closeSession)
{
    // Set before the waits below, so that items arriving meanwhile are ignored and their frames
    // given back.
    closed = true;
    chatModel.close();
    // The map is emptied before the models are disposed: one that unregisters itself meanwhile
    // then erases from the empty member, not from the map being walked.
    auto terminals = std::move(m_terminalModels);
    m_terminalModels.clear();
    for (auto& [terminalId, model] : terminals) {
        model->dispose();
    }
    // The position must be saved before the models are cleared, and only if an image was shown.
    // The cursor is stored relative to its display: x 2000 with an origin of 1920 is saved as 80.
    if (imageModel.image()) {
        setCanvasConfig(instance, sessionId, ffiModel.pi().currentDisplay, cursorModel.x - cursorModel.displayOriginX,
                        cursorModel.y - cursorModel.displayOriginY, canvasModel.x, canvasModel.y, canvasModel.scale);
    }
    imageModel.callbacksOnFirstImage.clear();
    co_await imageModel.update(std::nullopt);
    cursorModel.clear();
    ffiModel.clear();
    canvasModel.clear();
    inputModel.resetModifiers();
    inputModel.disposeRelativeMouseMode();
    inputModel.disposeSideButtonTracking();
    // Without closeSession just this side's state is cleared and the core's session stays open.
    if (closeSession) {
        co_await logFailure(callCore(instance, [this](auto& core) { return core.sessionClose(sessionId); }),
                            "sessionClose");
    }
    log::info(kLogTarget, "model " + id + " closed");
    // Emptied last, as the log line above still names the peer.
    id.clear();
}

void FFI::closeSessionUnawaited()
{
    // The reply would come to the instance's ports, which close with it.
    if (auto* core = platformFFI(instance).core()) {
        // Only a failure to send can be logged, since the core's answer is not waited for.
        if (auto sent = core->sessionClose(sessionId); !sent) {
            log::warn(kLogTarget, "sessionClose failed: " + sent.error().message);
        }
    }
}

void FFI::login(const std::string& osUsername, const std::string& osPassword, const bridge::SessionId& session,
                const std::string& password, bool remember)
{
    // The caller gets no result: the call runs as a task of its own, and a failure ends as a
    // warning in the log.
    instance.spawn(logFailure(callCore(instance,
                                       [&](auto& core) {
                                           return core.sessionLogin(session, osUsername, osPassword, password,
                                                                    remember);
                                       }),
                              "sessionLogin"),
                   "sessionLogin");
}

void FFI::send2FA(const bridge::SessionId& session, const std::string& code, bool trustThisDevice)
{
    instance.spawn(
        logFailure(callCore(instance, [&](auto& core) { return core.sessionSend2Fa(session, code, trustThisDevice); }),
                   "sessionSend2Fa"),
        "sessionSend2Fa");
}

void FFI::registerTerminalModel(std::int64_t terminalId, TerminalResponseHandler& model)
{
    log::info(kLogTarget, "[FFI] Registering terminal model for terminal " + std::to_string(terminalId));
    // The map holds a plain pointer, so a model has to unregister before it is destroyed.
    // Registering an id again replaces the earlier model.
    m_terminalModels[terminalId] = &model;
}

void FFI::unregisterTerminalModel(std::int64_t terminalId)
{
    log::info(kLogTarget, "[FFI] Unregistering terminal model for terminal " + std::to_string(terminalId));
    m_terminalModels.erase(terminalId);
}

void FFI::routeTerminalResponse(const nlohmann::ordered_json& event)
{
    // A response for a terminal that is not registered is dropped.
    auto it = m_terminalModels.find(getTerminalIdFromEvt(event));
    if (it != m_terminalModels.end()) {
        it->second->handleTerminalResponse(event);
    }
}

void FFI::terminalModelsOnReady()
{
    // A model may unregister itself while it reopens.
    const auto models = m_terminalModels;
    for (const auto& [id, model] : models) {
        // The copy may still point to a model that an earlier onReady has unregistered, so the
        // live map is asked before each call.
        if (m_terminalModels.contains(id)) {
            model->onReady();
        }
    }
}

Task<bool> FFI::invokeMethod()
{
    co_return co_await platformFFI(instance).invokeMethod();
}

// The prefix keeps sessions of different kinds to one peer apart: peer 123 gives "ft_123",
// "pf_123" or "terminal_123". Remote desktop and camera share the bare "123".
std::string sessionRootTag(helpers::ConnType type, const std::string& peerId)
{
    switch (type) {
    case helpers::ConnType::FileTransfer:
        return "ft_" + peerId;
    case helpers::ConnType::PortForward:
    case helpers::ConnType::Rdp:
        return "pf_" + peerId;
    case helpers::ConnType::Terminal:
        return "terminal_" + peerId;
    case helpers::ConnType::RemoteDesktop:
    case helpers::ConnType::ViewCamera:
        break;
    }
    return peerId;
}

std::string canvasConfigText(int currentDisplay, double xCursor, double yCursor, double xCanvas, double yCanvas,
                             double scale)
{
    // The positions and the scale go through realText but the display stays an integer: a scale of
    // 1 on display 0 ends in "scale":1.0,"currentDisplay":0.
    return "{\"xCursor\":" + realText(xCursor) + ",\"yCursor\":" + realText(yCursor) +
           ",\"xCanvas\":" + realText(xCanvas) + ",\"yCanvas\":" + realText(yCanvas) + ",\"scale\":" + realText(scale) +
           ",\"currentDisplay\":" + std::to_string(currentDisplay) + "}";
}

// The values come in as copies and the option is written by a spawned task, so close can clear the
// cursor and canvas models straight after this returns.
void setCanvasConfig(UiInstance& instance, const bridge::SessionId& session, int currentDisplay, double xCursor,
                     double yCursor, double xCanvas, double yCanvas, double scale)
{
    const std::string value = canvasConfigText(currentDisplay, xCursor, yCursor, xCanvas, yCanvas, scale);
    instance.spawn(
        logFailure(callCore(instance, [&](auto& core) { return core.sessionSetUiOption(session, "canvas", value); }),
                   "sessionSetUiOption canvas"),
        "canvas option");
}

void clearWaitingForImage(OverlayDialogManager& dialogManager, const bridge::SessionId& session)
{
    // The session id in the tag keeps the waiting dialogs of other sessions open.
    dialogManager.dismissByTag(session.toString() + "-waiting-for-image");
}

FFI* globalFFI(UiInstance& instance)
{
    // The plain pointer does not keep the root alive, so it should not be held across a wait.
    return instance.registry().find<FFI>("").get();
}

} // namespace ui
