/*
 * Shows one peer's session as a widget: a picture, cursor, quality monitor, bar, chat panel and
 * drop hint stacked over each other, with the session's root object (m_ffi) behind them. The
 * constructor hands over to start(), which creates the root, the overlay state and the keyboard
 * grab, lets buildBody() make the widgets, and then starts the session. After that, change signals
 * from the models run small sync methods that create, show or place the layers, with the geometry
 * kept in placeLayers(). Pointer, focus, window, tab and lifecycle events go to one KeyboardGrab,
 * which acts on the page through the hooks made here. The destructor takes this apart in a fixed
 * order and leaves the last steps to finishDisposeLater(), which gets the root.
 */
#include "remote_page.h"

#include "drop_hint.h"
#include "session_page_steps.h"

#include <after_next_frame.h>
#include <connect_routing.h>
#include <cursor_paint.h>
#include <dialog_manager.h>
#include <ffi_toolbar_session.h>
#include <fire_core.h>
#include <image_paint.h>
#include <mobile_actions.h>
#include <overlay_session_toolbar.h>
#include <platform_ffi.h>
#include <pointer_input.h>
#include <quality_monitor.h>
#include <raw_key_focus_scope.h>
#include <raw_pointer_mouse_region.h>
#include <raw_touch_gesture_detector_region.h>
#include <session_action_dialogs.h>
#include <session_bar_layout.h>
#include <session_chat_panel.h>
#include <session_file_drop.h>
#include <session_menu_state.h>
#include <session_toolbar.h>
#include <shared_states.h>
#include <state_global.h>
#include <toolbar_panel_window.h>
#include <wakelock_manager.h>

#include <app_lifecycle.h>
#include <ui_log.h>

#include <host_services.h>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QUuid>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::remote_page";

} // namespace

// The table sits in the instance's registry, so whoever sets an entry and the page's destructor
// must go through the same UiInstance to meet.
CloseSessionOnDispose& CloseSessionOnDispose::of(UiInstance& instance)
{
    return instance.registry().permanent<CloseSessionOnDispose>();
}

// Answers whether the session should be closed with its page, and uses the entry up. An id without
// an entry means yes. With {"42": false} stored, the first take("42") returns false and the second
// returns true, so an old entry can't affect a later page for the same peer.
bool CloseSessionOnDispose::take(const std::string& id)
{
    bool closeSession = true;
    if (auto it = entries.find(id); it != entries.end()) {
        closeSession = it->second;
        entries.erase(it);
    }
    return closeSession;
}

// Qt has no application state for quitting, so detached is not produced here: start() sends it to
// the grab from aboutToQuit.
AppLifecycleState lifecycleStateOf(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
        return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
        return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
        return AppLifecycleState::paused;
    }
    // Reached only by a value outside the four enumerators. The switch has no default, which lets
    // the compiler point out an enumerator added later.
    return AppLifecycleState::inactive;
}

// The id and the tab controller are copied out of args before args is moved into start(), so code
// after that move must use the members.
RemotePage::RemotePage(UiInstance& instance, RemotePageArgsFull args, QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_id(args.id)
    , m_tabController(args.tabController)
    , m_wakelockKey(QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString())
{
    setObjectName("remotePage");
    setAcceptDrops(true);
    // buildBody() finds these states by peer id and dereferences them, so this has to come before
    // start().
    initSharedStates(instance.registry(), m_id);
    start(std::move(args));
}

// Empty while there is no root and again once the root is closed, so callers must handle a page
// without a display.
std::optional<int> RemotePage::sessionCurrentDisplay() const
{
    if (!m_ffi || m_ffi->closed) {
        return std::nullopt;
    }
    return m_ffi->ffiModel.pi().currentDisplay;
}

// Builds the grab's only way to act on the page. The lambdas hold a plain this, which works
// because the page owns the grab, and they read the members when called, so members set or
// replaced after the grab's construction are seen.
KeyboardGrabHooks RemotePage::grabHooks()
{
    KeyboardGrabHooks hooks;
    auto& global = stateGlobal(m_instance);
    hooks.enterOrLeave = [this](bool enter) { m_ffi->inputModel.enterOrLeave(enter); };
    hooks.requestFocus = [this] { m_keyRegion->setFocus(Qt::OtherFocusReason); };
    // Focus held by another widget, such as one in the chat panel, is left alone.
    hooks.dropFocus = [this] {
        if (m_keyRegion->hasFocus()) {
            m_keyRegion->clearFocus();
        }
    };
    // The grab is constructed before buildBody() makes the key region, hence the null test.
    hooks.hasFocus = [this] { return m_keyRegion && m_keyRegion->hasFocus(); };
    hooks.afterFrame = [this](std::function<void()> step) {
        afterNextFrame(*this, m_instance.scheduler(), std::move(step));
    };
    hooks.post = [this](std::function<void()> step) { m_instance.scheduler().post(std::move(step)); };
    hooks.windowFocused = [&global] { return global.isFocused.get(); };
    hooks.setWindowFocused = [&global](bool value) { global.isFocused.set(value); };
    hooks.fullscreen = [&global] { return global.fullscreen.get(); };
    // The window is already there: only the flag follows.
    hooks.setFullscreen = [&global](bool value) { global.setFullscreen(value, false); };
    hooks.refreshInputSource = [&global] { return global.getInputSource(true); };
    hooks.relativeMouseMode = [this] { return m_ffi->inputModel.relativeMouseModeEnabled.get(); };
    hooks.onWindowFocus = [this] { m_ffi->inputModel.onWindowFocus(); };
    hooks.onWindowBlur = [this] { m_ffi->inputModel.onWindowBlur(); };
    // Read through the member each time, because renewOverlayState() replaces the state object
    // during the session.
    hooks.middleBlocked = [this] { return m_overlayState && m_overlayState->middleBlocked.get(); };
    hooks.isSelectedTab = [this] {
        return overlayTabSelected(m_tabController ? &m_tabController->state() : nullptr, m_id);
    };
    return hooks;
}

// For steps that must wait until the page has been shown. The page may be gone by then, so the
// steps passed in start() hold a QPointer and test it first.
void RemotePage::afterFirstFrame(std::function<void()> step)
{
    afterNextShownFrame(*this, m_instance.scheduler(), std::move(step));
}

// The order matters. Everything uses the root, so it comes first; the grab must exist before the
// signals and focus callbacks that call it; the first-image callback and the widgets must be in
// place before the session starts, or early events would find nobody listening.
void RemotePage::start(RemotePageArgsFull args)
{
    UiInstance& instance = m_instance;
    // 1. The root, its canvas placing the session bar (the binding gives it the placement rule).
    m_ffi = FFI::create(instance, args.sessionId);
    std::weak_ptr<FFI> weakRoot = m_ffi;
    // The callback holds the root weakly, so it adds no owner of its own. Once the root is gone,
    // closing from the bar does nothing.
    m_barSession = std::make_shared<FfiToolbarSession>(m_ffi, [&instance, weakRoot](FFI&) {
        if (auto root = weakRoot.lock()) {
            instance.spawn(clientClose(root->sessionId, root), "clientClose");
        }
    });
    m_ffi->canvasModel.attachViewport(this);
    // 2. The file drop.
    m_sessionFileDrop = std::make_unique<SessionFileDrop>(m_ffi);
    // Captures a bare pointer to the object in m_sessionFileDrop, so the two members have to be
    // replaced or dropped together.
    m_fileDrop = [drop = m_sessionFileDrop.get()](std::vector<std::string> paths) { drop->drop(std::move(paths)); };
    // 3. The lifecycle.
    auto& lifecycle = appLifecycle(instance);
    m_overlayState = std::make_shared<BlockableOverlayState>(instance);
    // Seeded with the current state, since stateChanged reports later changes only.
    m_grab = std::make_unique<KeyboardGrab>(grabHooks(), lifecycleStateOf(lifecycle.state()));
    // m_watchers is the context object of this connection and of the page's other model
    // connections. Destroying it cuts them all at once, which the destructor relies on; a
    // connection made with another context would escape that.
    QObject::connect(&lifecycle, &AppLifecycle::stateChanged, m_watchers.get(),
                     [this](Qt::ApplicationState state) { m_grab->lifecycleChanged(lifecycleStateOf(state)); });
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, m_watchers.get(),
                     [this] { m_grab->lifecycleChanged(AppLifecycleState::detached); });
    // 4. The tab controller's state.
    if (m_tabController) {
        QObject::connect(&m_tabController->changes, &RxBase::changed, m_watchers.get(),
                         [this] { m_grab->tabStateChanged(); });
    }
    // 5. The root under the peer id.
    instance.registry().put<FFI>(m_id, m_ffi);
    // 6. The first image.
    QPointer<RemotePage> self(this);
    // The callback is stored in the root, which can outlive the page, so it checks the QPointer
    // before touching any member.
    m_ffi->imageModel.callbacksOnFirstImage.push_back([self, &instance](const std::string&) {
        if (!self) {
            return;
        }
        FFI& root = *self->m_ffi;
        root.canvasModel.activateLocalCursor();
        applyFirstImage(instance, root);
    });
    // 7. Edge scrolling's fallback ticks with the page's frames.
    m_ffi->canvasModel.initializeEdgeScrollFallback(makeQtFrameTicker);
    // Needs the overlay state and the grab made above, and has to finish before startPageSession()
    // below so that the models' signals reach existing layers.
    buildBody();
    // 8. The session.
    SessionStart options;
    options.session = std::move(args.session);
    options.switchUuid = args.switchUuid;
    startPageSession(*m_ffi, m_id, std::move(options), kLogTarget);
    // 9. The loading box; its cancel closes this page's own tab, not whichever is selected.
    afterFirstFrame([self, &instance, id = m_id] {
        if (self) {
            showConnectingBox(instance, *self->m_ffi, id);
        }
    });
    // 10 to 13.
    startSessionServices(instance, *m_ffi, m_id, m_wakelockKey);
    // 14. The cursor toggles and the adaptive view style.
    afterFirstFrame([self] {
        if (self) {
            self->m_instance.spawn(self->startViewStyle(), "startViewStyle");
        }
    });
    // 15. The window's events.
    m_windowListener.push_back(listenToWindow(instance, this, &RemotePage::onWindowEvent));
    // 16. The overlay bound to the session.
    bindOverlay(instance, *m_overlayState, *m_ffi);
    // 17. The tab controller's selection callback.
    afterFirstFrame([self] {
        if (self) {
            reportSelection(self->m_tabController, self->m_id);
        }
    });
    // 18. Leaving relative mouse mode cancels the pending centre update.
    m_ffi->inputModel.onPointerLockReleased = [self] {
        if (self) {
            self->cancelPointerLockCenterDebounceTimer();
        }
    };
    // 19. A chat message opens the side panel.
    QObject::connect(&m_ffi->chatModel.receivedMessageCount, &RxBase::changed, m_watchers.get(),
                     [this] { chatPanelOpen.set(true); });
    // 20. The Wayland keyboard, once the peer is known.
    auto& pi = m_ffi->ffiModel.pi();
    QObject::connect(&pi.isSet, &RxBase::changed, m_watchers.get(), [this] {
        // isSet signals a change in either direction; only the change to true means that the peer
        // is known.
        if (m_ffi->ffiModel.pi().isSet.get()) {
            m_instance.spawn(normalizeWaylandKeyboardModeIfNeeded(), "normalizeWaylandKeyboardMode");
        }
    });
    // The peer may have become known before the connection above was made, and then no signal
    // would follow. If both paths fire, the flags in the coroutine stop the second run.
    if (pi.isSet.get()) {
        instance.spawn(normalizeWaylandKeyboardModeIfNeeded(), "normalizeWaylandKeyboardMode");
    }

    // A placement change since buildBody() may already have built the bar; with the placement
    // unchanged this call returns at once.
    rebuildBar();
}

// Reads the two cursor toggles before the first suspension, then asks the core for the adaptive
// style and recomputes the canvas from it.
Task<void> RemotePage::startViewStyle()
{
    QPointer<RemotePage> self(this);
    UiInstance& instance = m_instance;
    const bridge::SessionId session = m_ffi->sessionId;
    // A failed call counts as the option being off.
    auto toggle = [&](const char* name) {
        const auto value =
            callCore(instance, [&](auto& core) { return core.sessionGetToggleOptionSync(session, name); });
        return value && *value;
    };
    if (auto shown = ShowRemoteCursorState::find(instance.registry(), m_id)) {
        shown->set(toggle("show-remote-cursor"));
    }
    zoomCursor.set(toggle("zoom-cursor"));
    auto set = callCore(instance, [&](auto& core) { return core.sessionSetViewStyle(session, "adaptive"); });
    const auto done = co_await std::move(set);
    // The page can be destroyed while the core answers. Until this test has passed, no member may
    // be used; the locals live in the coroutine frame and stay valid.
    if (!self) {
        co_return;
    }
    // A failure is only logged: the view style is still updated below, from whatever style the
    // core has.
    if (!done) {
        log::warn(kLogTarget, "sessionSetViewStyle failed: " + done.error().message);
    }
    // The local shared pointer keeps the root alive through the last wait even if the page goes
    // meanwhile.
    auto root = m_ffi;
    co_await root->canvasModel.updateViewStyle();
}

// Puts a Linux peer on Wayland into keyboard mode "map" if the core supports it. Two flags guard
// it: one marks a run in progress, the other a finished one. An unsupported mode or a failed call
// leaves the finished flag unset, so the next time the peer information is set it tries again.
Task<void> RemotePage::normalizeWaylandKeyboardModeIfNeeded()
{
    if (m_waylandKeyboardNormalized || m_waylandKeyboardNormalizing) {
        co_return;
    }
    m_waylandKeyboardNormalizing = true;
    QPointer<RemotePage> self(this);
    auto root = m_ffi;
    UiInstance& instance = m_instance;
    const bridge::SessionId session = root->sessionId;
    const auto& pi = root->ffiModel.pi();
    // Another kind of peer clears the progress flag again, so that later peer information is
    // judged afresh.
    if (pi.platform != "Linux" || !pi.isWayland()) {
        m_waylandKeyboardNormalizing = false;
        co_return;
    }
    std::string failure;
    // The loop runs once; it exists so that break leads to the shared ending, which logs a failure
    // and clears the progress flag. The co_return exits inside skip that ending because the page,
    // and the flag with it, is gone.
    do {
        const auto supported =
            callCore(instance, [&](auto& core) { return core.sessionIsKeyboardModeSupported(session, "map"); });
        if (!supported) {
            failure = supported.error().message;
            break;
        }
        // Not an error: the failure text stays empty and nothing is logged.
        if (!*supported) {
            break;
        }
        auto asked = callCore(instance, [&](auto& core) { return core.sessionGetKeyboardMode(session); });
        const auto mode = co_await std::move(asked);
        if (!self) {
            co_return;
        }
        if (!mode) {
            failure = mode.error().message;
            break;
        }
        // The mode is optional, and an empty one differs from "map". So an empty answer or, say,
        // "legacy" goes on to be set, while "map" is marked finished without a write.
        if (*mode == std::optional<std::string>("map")) {
            m_waylandKeyboardNormalized = true;
            break;
        }
        auto setting = callCore(instance, [&](auto& core) { return core.sessionSetKeyboardMode(session, "map"); });
        const auto set = co_await std::move(setting);
        if (!self) {
            co_return;
        }
        if (!set) {
            failure = set.error().message;
            break;
        }
        // The input model is updated only after the core has accepted the mode, and the run counts
        // as finished only after that update.
        co_await root->inputModel.updateKeyboardMode();
        if (!self) {
            co_return;
        }
        m_waylandKeyboardNormalized = true;
    } while (false);
    if (!failure.empty()) {
        log::debug(kLogTarget, "Failed to normalize Wayland keyboard mode: " + failure);
    }
    m_waylandKeyboardNormalizing = false;
}

// Makes the widgets and connects the signals that keep them current. The key region lies in the
// body and holds the picture and the cursor; the drop hint, chat panel and bar are direct children
// of the body, so raising them puts them above the session. The page's members must outlive these
// widgets, because the callbacks use a plain this.
void RemotePage::buildBody()
{
    m_body = new QWidget();
    m_body->setObjectName("remotePageBody");
    m_keyRegion =
        new remote_input::RawKeyFocusScope([this](const KeyEvent& event) { m_ffi->inputModel.handleKeyEvent(event); },
                                           [this](bool focused) {
                                               log::debug(kLogTarget, std::string("onFocusChange(window active:") +
                                                                          (m_grab->windowBlurred() ? "false" : "true") +
                                                                          ") " + (focused ? "true" : "false"));
                                               m_grab->focusChanged();
                                           },
                                           m_body);
    m_keyRegion->setObjectName("rawkeyFocusNode");
    auto& registry = m_instance.registry();
    m_showRemoteCursor = ShowRemoteCursorState::find(registry, m_id);
    m_keyboardEnabled = KeyboardEnabledState::find(registry, m_id);
    m_remoteCursorMoved = RemoteCursorMovedState::find(registry, m_id);
    auto& host = m_instance.host();
    m_image =
        new remote_image::ImagePaint(*m_ffi, {zoomCursor, pointerInImage, *m_keyboardEnabled, *m_remoteCursorMoved},
                                     {&host.pixelBufferTextures(), &host.gpuTextures()}, false, m_keyRegion);
    // Lets eventFilter() count the paints of the picture.
    m_image->picture().installEventFilter(this);
    m_image->wrapPicture([this](QWidget* picture) { return touchAndPointerRegion(picture, true); });
    // touchAndPointerRegion() assigns m_imagePointerRegion when it wraps the picture, so the
    // pointer is read at the time of the wheel event instead of being captured.
    m_image->onWheelOverImage = [this](QWheelEvent& event) { m_imagePointerRegion->handleWheel(event); };
    // Wrapped with image false: a press on the monitor clears the blurred flag, but entering or
    // leaving it does not touch the grab.
    m_quality = std::make_unique<LazyQualityMonitor>(
        m_ffi->qualityMonitorModel, *m_keyRegion,
        [this](QualityMonitor* monitor, QWidget* parent) { return touchAndPointerRegion(monitor, false, parent); });
    // Comes after m_quality is set, since the cursor layer asks it for the widget to stay under.
    syncCursorLayer();
    const RxBase* cursorLayerSources[] = {&m_ffi->canvasModel, &m_ffi->ffiModel.pi(), &m_ffi->ffiModel.pi().displays,
                                          m_showRemoteCursor.get(), m_remoteCursorMoved.get()};
    for (const RxBase* source : cursorLayerSources) {
        QObject::connect(source, &RxBase::changed, m_watchers.get(), [this] { syncCursorLayer(); });
    }
    QObject::connect(&m_ffi->qualityMonitorModel, &RxBase::changed, m_watchers.get(), [this] { syncQualityMonitor(); });
    syncQualityMonitor();
    m_viewStyleUpdater = std::make_unique<ViewStyleUpdater>(*m_image, m_instance.scheduler(), [this](QSizeF size) {
        auto root = m_ffi;
        // The coroutine lambda captures nothing and takes its data as parameters. Parameters are
        // kept in the coroutine frame, whereas captures would die with this temporary lambda at
        // the first suspension. The root is shared, so the update can finish after the page has
        // gone.
        m_instance.spawn(
            [](std::shared_ptr<FFI> root, QSizeF size) -> Task<void> {
                co_await root->canvasModel.updateViewStyle();
                root->inputModel.updateImageWidgetSize(size);
            }(root, size),
            "updateViewStyle");
    });
    // Made at the first drag over the page: most sessions never see one.
    QObject::connect(&dropHintVisible, &RxBase::changed, m_watchers.get(), [this] {
        if (!m_dropHint && dropHintVisible.get()) {
            m_dropHint = new DropHint(m_instance, m_body);
            // placeLayers() sizes the hint only if it exists, so a new one gets its geometry here.
            m_dropHint->setGeometry(rect());
        }
        if (m_dropHint) {
            m_dropHint->setVisible(dropHintVisible.get());
            m_dropHint->raise();
        }
    });
    QObject::connect(&chatPanelOpen, &RxBase::changed, m_watchers.get(), [this] {
        // Made at the first opening. Closing merely hides the panel, so it keeps its contents for
        // the next time.
        if (chatPanelOpen.get() && !m_chatPanel) {
            m_chatPanel = new SessionChatPanel(
                m_ffi, [this] { chatPanelOpen.set(false); }, m_body);
        }
        if (m_chatPanel) {
            m_chatPanel->setVisible(chatPanelOpen.get());
        }
        // Gives a new panel its geometry and restores the stacking order.
        placeLayers();
    });
    m_overlay = new BlockableOverlay(m_body, m_overlayState, this);
    auto& ffiModel = m_ffi->ffiModel;
    QObject::connect(&ffiModel.pi().isSet, &RxBase::changed, m_watchers.get(), [this] { showLayers(); });
    QObject::connect(&ffiModel.waitForFirstImage, &RxBase::changed, m_watchers.get(), [this] { showLayers(); });
    QObject::connect(&m_ffi->canvasModel.sessionBarPlacementObs, &RxBase::changed, m_watchers.get(),
                     [this] { rebuildBar(); });
    // The casts give both entries one type, without which the braced list could not be deduced.
    for (const RxBase* source : {static_cast<const RxBase*>(&m_ffi->dialogManager().mobileActionsVisible),
                                 static_cast<const RxBase*>(&ffiModel.pi())}) {
        QObject::connect(source, &RxBase::changed, m_watchers.get(), [this] { syncMobileActions(); });
    }
    // The signals report changes only, so the starting state has to be applied by hand. This is
    // also the first full layout, now that m_overlay is set.
    showLayers();
}

// Wraps a widget in a pointer region and that in a touch region, and returns the outer one for the
// layout. With image true the enter and exit handlers drive the grab and the region is remembered
// for wheel events; presses are handled in both cases.
QWidget* RemotePage::touchAndPointerRegion(QWidget* child, bool image, QWidget* parent)
{
    remote_input::PointerRegionFrame::Handlers handlers;
    if (image) {
        handlers.onEnter = [this](const PointerEvent&) { enterView(); };
        handlers.onExit = [this](const PointerEvent& event) { leaveView(event.localPosition); };
    }
    handlers.onPointerDown = [this, image](const PointerEvent&) { pointerDown(image); };
    auto* pointer = new remote_input::RawPointerMouseRegion(remote_input::sessionPointerInput(*m_ffi), child,
                                                            std::nullopt, std::move(handlers));
    if (image) {
        m_imagePointerRegion = pointer;
    }
    return new remote_input::RawTouchGestureDetectorRegion(m_ffi, pointer, false, parent);
}

// The video carries an embedded cursor itself; otherwise the peer's cursor is drawn once it moved.
void RemotePage::syncCursorLayer()
{
    // The layer is deleted here, not hidden; if the peer's cursor is later sent separately, the
    // code below makes a new one.
    if (m_ffi->canvasModel.cursorEmbedded()) {
        delete m_cursorLayer;
        m_cursorLayer = nullptr;
        return;
    }
    const bool shown = m_showRemoteCursor->get() && m_remoteCursorMoved->get();
    // Made when the peer's cursor first shows: until then it would only be styled and laid out.
    if (!m_cursorLayer && !shown) {
        return;
    }
    if (!m_cursorLayer) {
        m_cursorLayer = new remote_image::CursorPaint(*m_ffi, zoomCursor, m_keyRegion);
        m_cursorLayer->setObjectName("remoteCursor");
        m_cursorLayer->followScrollBarsOf(*m_image);
        // This method does not call placeLayers(), so a new layer must take its size here.
        m_cursorLayer->setGeometry(m_keyRegion->rect());
        // A widget made later would lie on top of its siblings. If the quality monitor already
        // exists, the cursor goes under it so that the figures stay readable; otherwise it goes to
        // the top, above the picture.
        if (QWidget* quality = m_quality->region()) {
            m_cursorLayer->stackUnder(quality);
        } else {
            m_cursorLayer->raise();
        }
    }
    m_cursorLayer->setVisible(shown);
}

QualityMonitor* RemotePage::qualityMonitor() const
{
    return m_quality->monitor();
}

void RemotePage::syncQualityMonitor()
{
    // Layout is redone only when sync() returns true, not at each update of the figures.
    if (m_quality->sync()) {
        placeLayers();
    }
}

// Rebuilds never recreate the image or the key region: focus, caret and open menus survive.
void RemotePage::showLayers()
{
    // Two stages: the picture widget shows as soon as the peer is known, while the session counts
    // as shown only when its first image is no longer awaited.
    const bool peerInfo = m_ffi->ffiModel.pi().isSet.get();
    const bool shown = peerInfo && !m_ffi->ffiModel.waitForFirstImage.get();
    m_image->setVisible(peerInfo);
    // Runs on the change from not shown to shown, not on repeated signals. Open dialogs are
    // dismissed and the overlay starts afresh, unless privacy mode was toggled so recently that
    // the elapsed time is within the limit; then both are kept.
    if (shown && !m_shownState) {
        const auto sinceToggle = m_instance.scheduler().nowMs() - sessionMenuState(m_instance).togglePrivacyModeTime;
        if (sinceToggle > kOverlayRenewAfterPrivacyToggleMs) {
            m_ffi->dialogManager().dismissAll();
            renewOverlayState();
        }
    }
    // Stored after the comparison above, which needs the previous value.
    m_shownState = shown;
    placeLayers();
    syncMobileActions();
}

// An Android peer's action bar over the session unless the dialog manager's flag is off; none
// while the peer is known and its first image is still awaited.
void RemotePage::syncMobileActions()
{
    auto& dialogs = m_ffi->dialogManager();
    const auto& ffiModel = m_ffi->ffiModel;
    const bool awaitingImage = ffiModel.pi().isSet.get() && ffiModel.waitForFirstImage.get();
    const bool wanted = !awaitingImage && ffiModel.isPeerAndroid() && dialogs.mobileActionsVisible.get();
    if (!wanted) {
        if (QWidget* entry = dialogs.mobileActionsOverlayEntry) {
            // Cleared before the removal, so that a call arriving here in the meantime finds no
            // entry to remove again.
            dialogs.mobileActionsOverlayEntry = nullptr;
            m_overlayState->removeEntry(entry);
        }
        return;
    }
    // Several signals lead here, so an existing bar is kept and not added twice.
    if (dialogs.mobileActionsOverlayEntry) {
        return;
    }
    std::weak_ptr<FFI> weakRoot = m_ffi;
    QWidget* bar = makeMobileActionsOverlayEntry(
        m_instance,
        [weakRoot] {
            // The button's callback holds the root weakly and does nothing once the root is gone.
            if (auto root = weakRoot.lock()) {
                root->dialogManager().setMobileActionsOverlayVisible(false);
            }
        },
        *m_ffi, size());
    // The overlay state can refuse the entry. The bar then has no owner and is deleted here, and
    // since the entry stays null, the next sync tries again.
    if (m_overlayState->insertAboveMiddle(bar)) {
        dialogs.mobileActionsOverlayEntry = bar;
    } else {
        delete bar;
    }
}

// The new state is bound to the session before the widget switches to it, so the overlay does not
// show an unbound state. The grab's middleBlocked hook follows by itself, as it reads the member.
void RemotePage::renewOverlayState()
{
    m_overlayState = std::make_shared<BlockableOverlayState>(m_instance);
    bindOverlay(m_instance, *m_overlayState, *m_ffi);
    m_overlay->setState(m_overlayState);
}

// Replaces the bar when the placement differs from the one it was built for. An unchanged
// placement returns early, which leaves the existing bar and its state untouched.
void RemotePage::rebuildBar()
{
    const SessionBarPlacement placement = m_ffi->canvasModel.sessionBarPlacementObs.get();
    if (m_bar && m_barPlacement == placement) {
        return;
    }
    delete m_bar;
    m_barPlacement = placement;
    SessionToolbarOptions options;
    // Side gives a vertical floating bar, bottom a horizontal one that does not float, and overlay
    // a horizontal floating one.
    options.axis = placement == SessionBarPlacement::side ? Qt::Vertical : Qt::Horizontal;
    options.floating = placement != SessionBarPlacement::bottom;
    if (placement == SessionBarPlacement::overlay) {
        UiInstance& instance = m_instance;
        options.overlayBuilder = [this, &instance](SessionToolbarView* view) -> QWidget* {
            // The overlay bar works from a copy of the view's spec. The view itself becomes a
            // hidden child of that bar and is deleted with it.
            const SessionToolbarViewSpec spec = view->spec();
            auto* bar = new OverlaySessionToolbar(
                instance, m_id, m_tabController, [spec] { return spec; }, sessionBarMenuOpen, m_animations);
            view->setParent(bar);
            view->hide();
            return bar;
        };
    }
    // The chat and menu flags belong to the page, so their values outlast a replaced bar.
    m_bar = new SessionToolbar(m_barSession, chatPanelOpen, sessionBarMenuOpen, std::move(options), m_body);
    m_bar->setObjectName(QString::fromStdString(toString(placement)));
    m_bar->show();
    placeLayers();
}

// The space kept free under the chat panel so that it doesn't cover the bar. A side bar, a toolbar
// shown in its own window or a page where the sheet clears the bar needs just the normal inset;
// otherwise it is 80 for the bottom bar and 96 for the overlay bar.
int RemotePage::chatPanelBottomMargin() const
{
    const auto placement = m_barPlacement.value_or(SessionBarPlacement::bottom);
    const int displays = int(m_ffi->ffiModel.pi().displays.size());
    if (placement == SessionBarPlacement::side || ToolbarPanelWindow::of(m_instance).showsTab(m_id) ||
        sideSheetClearsBottomToolbar(displays, width())) {
        return kChatPanelInset;
    }
    return placement == SessionBarPlacement::bottom ? 80 : 96;
}

void RemotePage::placeLayers()
{
    // buildBody() can get here through syncQualityMonitor() before all layers exist. It sets
    // m_overlay after the body, key region, picture and monitor, so past this test those need no
    // check, while the layers made on demand do.
    if (!m_overlay) {
        return;
    }
    const QRect area = rect();
    m_overlay->setGeometry(area);
    m_body->setGeometry(area);
    m_keyRegion->setGeometry(area);
    // Children of the key region use its own coordinates, hence its rect() and not the page's
    // area.
    m_image->setGeometry(m_keyRegion->rect());
    if (m_cursorLayer) {
        m_cursorLayer->setGeometry(m_keyRegion->rect());
    }
    m_quality->place(kQualityMonitorInset);
    if (m_dropHint) {
        m_dropHint->setGeometry(area);
    }
    if (m_bar) {
        const QSize hint = m_bar->sizeHint();
        switch (m_barPlacement.value_or(SessionBarPlacement::bottom)) {
        case SessionBarPlacement::bottom:
            m_bar->setGeometry(0, area.height() - int(CanvasModel::kBottomBarHeight), area.width(),
                               int(CanvasModel::kBottomBarHeight));
            break;
        case SessionBarPlacement::side:
            // Centred vertically and cut to the page. In a page 600 high, a bar wanting 400 gets y
            // 100 and height 400; one wanting 800 would start at -100, so it gets y 0 and height
            // 600.
            m_bar->setGeometry(kSideBarLeft, std::max(0, (area.height() - hint.height()) / 2), hint.width(),
                               std::min(hint.height(), area.height()));
            break;
        case SessionBarPlacement::overlay:
            m_bar->setGeometry(area);
            break;
        }
        m_bar->raise();
    }
    if (m_chatPanel) {
        // For a page 700 high with a margin of 80, the panel's height is 620 less the inset at the
        // top. The lower bound of 0 covers a page too short for both margins.
        const int bottom = chatPanelBottomMargin();
        m_chatPanel->setGeometry(area.width() - kChatPanelWidth - kChatPanelInset, kChatPanelInset, kChatPanelWidth,
                                 std::max(0, area.height() - kChatPanelInset - bottom));
        m_chatPanel->raise();
    }
    // Raised last: the order from below is bar, chat panel, drop hint, so a drag shows its hint
    // over everything else in the body.
    if (m_dropHint) {
        m_dropHint->raise();
    }
}

void RemotePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeLayers();
}

void RemotePage::onWindowEvent(host::WindowEvent event)
{
    switch (event) {
    case host::WindowEvent::Maximize:
    case host::WindowEvent::Restore:
        wakelockManager(m_instance).enable(m_wakelockKey);
        updatePointerLockCenterIfNeeded();
        break;
    case host::WindowEvent::Resized:
    case host::WindowEvent::Moved:
        updatePointerLockCenterIfNeeded();
        break;
    // Undoes what Restore and Maximize set up: the wakelock is given back until the window
    // returns. The image flag is cleared here and doesn't wait for the pointer region to report an
    // exit.
    case host::WindowEvent::Minimize:
        wakelockManager(m_instance).disable(m_wakelockKey);
        m_grab->windowMinimize();
        pointerInImage.set(false);
        break;
    case host::WindowEvent::Focus:
        m_grab->windowFocus();
        break;
    case host::WindowEvent::Blur:
        m_grab->windowBlur();
        break;
    case host::WindowEvent::EnterFullScreen:
        m_grab->enterFullScreen();
        break;
    case host::WindowEvent::LeaveFullScreen:
        m_grab->leaveFullScreen();
        break;
    // Nothing to do here; Unmaximize in particular leaves the wakelock as it is.
    case host::WindowEvent::Close:
    case host::WindowEvent::Unmaximize:
        break;
    }
}

// Waits for the window to settle before the centre is recomputed. Each event cancels the pending
// timer, so twenty moves in quick succession lead to one update, kPointerLockCenterDebounceMs
// after the last. The mode is tested now and again when the timer fires, since it may have ended
// in between.
void RemotePage::updatePointerLockCenterIfNeeded()
{
    if (!m_ffi->inputModel.relativeMouseModeEnabled.get()) {
        return;
    }
    m_pointerLockCenterDebounceTimer.cancel();
    QPointer<RemotePage> self(this);
    m_pointerLockCenterDebounceTimer = m_instance.scheduler().singleShot(kPointerLockCenterDebounceMs, [self] {
        if (self && self->m_ffi->inputModel.relativeMouseModeEnabled.get()) {
            self->m_ffi->inputModel.updatePointerLockCenter();
        }
    });
}

// Counterpart of leaveView(): the core gets false here and true there. The two must stay paired,
// and the destructor sends true once more for a page that goes while the pointer is inside.
void RemotePage::enterView()
{
    m_instance.spawn(fireCore(m_instance, "hostStopSystemKeyPropagate",
                              [](auto& core) { return core.hostStopSystemKeyPropagate(false); }),
                     "hostStopSystemKeyPropagate");
    m_ffi->canvasModel.rearmEdgeScroll();
    m_grab->pointerEnterImage();
    pointerInImage.set(true);
}

void RemotePage::leaveView(QPointF position)
{
    m_instance.spawn(fireCore(m_instance, "hostStopSystemKeyPropagate",
                              [](auto& core) { return core.hostStopSystemKeyPropagate(true); }),
                     "hostStopSystemKeyPropagate");
    m_ffi->canvasModel.disableEdgeScroll();
    // Done before the grab hears of the exit, so the last move to the edge goes out while the grab
    // still counts the pointer as being over the image.
    if (m_ffi->ffiModel.keyboard()) {
        m_ffi->inputModel.tryMoveEdgeOnExit(position);
    }
    m_grab->pointerLeaveImage();
    pointerInImage.set(false);
}

// A press can arrive while the grab still believes the window is blurred. That flag is cleared
// first, so that pointerDownOnImage() works from the corrected state.
void RemotePage::pointerDown(bool image)
{
    if (m_grab->windowBlurred()) {
        log::debug(kLogTarget,
                   "Unexpected status: onPointerDown is triggered while the remote window is in blur status");
        m_grab->clearWindowBlurred();
    }
    if (image) {
        m_grab->pointerDownOnImage();
        pointerInImage.set(true);
    }
}

bool RemotePage::eventFilter(QObject* watched, QEvent* event)
{
    const bool image = m_image && watched == &m_image->picture();
    // Counts paints only once there is an image, so blank paints before the first frame don't show
    // up in the property. The event itself is passed on as usual.
    if (image && event->type() == QEvent::Paint && m_ffi->imageModel.image()) {
        setProperty("paintedFrames", ++m_paintedFrames);
    }
    return QWidget::eventFilter(watched, event);
}

void RemotePage::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag without URLs is not accepted and leaves the hint hidden.
    if (event->mimeData()->hasUrls()) {
        dropHintVisible.set(true);
        event->acceptProposedAction();
    }
}

void RemotePage::dragLeaveEvent(QDragLeaveEvent* event)
{
    dropHintVisible.set(false);
    event->accept();
}

void RemotePage::dropEvent(QDropEvent* event)
{
    // A drop ends the drag without a leave event, so the hint has to be hidden here as well.
    dropHintVisible.set(false);
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // Other URLs are skipped: dropping the local file /tmp/a.txt together with a web address
        // passes on one path, /tmp/a.txt. If nothing local is left, m_fileDrop is not called.
        if (url.isLocalFile()) {
            paths.push_back(url.toLocalFile().toStdString());
        }
    }
    if (!paths.empty() && m_fileDrop) {
        m_fileDrop(std::move(paths));
    }
    event->acceptProposedAction();
}

// Part of the viewport that start() attaches to the canvas. The size is in logical pixels and
// devicePixelRatio() is the factor to physical ones: 1200 wide at 1.5 is 1800 on the screen.
QSizeF RemotePage::logicalSize() const
{
    return size();
}

double RemotePage::devicePixelRatio() const
{
    return devicePixelRatioF();
}

// The order is part of the contract: remote input is released while the grab and root still work,
// then the watchers go so that no model signal reaches the page during the rest, and the widgets
// go last.
RemotePage::~RemotePage()
{
    // 1.
    const bool closeSession = CloseSessionOnDispose::of(m_instance).take(m_id);
    // 2.
    if (closeSession) {
        // Skipped when the session is to live on without this page.
        m_grab->releaseRemoteInput();
    }
    // 3. The tab state, the lifecycle and the page's other watchers.
    m_watchers.reset();
    // 4.
    log::debug(kLogTarget, "REMOTE PAGE dispose session " + m_ffi->sessionId.toString() + " " + m_id);
    // 5. The host's key handling is the whole process's: it must hear this though the window ends.
    fireCoreEvenWhileEnding(m_instance, "hostStopSystemKeyPropagate",
                            [](auto& core) { return core.hostStopSystemKeyPropagate(true); });
    // 6.
    m_pointerLockCenterDebounceTimer.cancel();
    // The root is passed on to finishDisposeLater() and can outlive the page, so the page takes
    // its callback back.
    m_ffi->inputModel.onPointerLockReleased = nullptr;
    // 7. An ending instance refuses it and loses nothing: its sessions close through the fallback
    // below, the view has let go of the sinks, and the host keeps them allocated till it ends.
    m_instance.spawn(m_ffi->textureModel.onRemotePageDispose(closeSession), "onRemotePageDispose");
    // 8.
    m_windowListener.clear();
    releasePageViews(*m_ffi);
    m_sessionFileDrop->dispose();
    // 9.
    if (closeSession) {
        clearWaylandKeyboardPromptSuppressedForConnection(m_instance, m_ffi->sessionId.toString());
    }
    // 10 to 14 after the page is gone.
    finishDisposeLater(m_instance, m_ffi, m_id, m_wakelockKey, closeSession, "remote page dispose");
    // The layers go while the page's members still live: their teardown must not reach a page
    // that is half gone.
    m_image->picture().removeEventFilter(this);
    // The updater was built on *m_image, so it goes before the widget tree that contains the
    // picture.
    m_viewStyleUpdater.reset();
    // Left to ~QWidget, the children would be destroyed after this class's members, which their
    // callbacks use.
    delete m_overlay;
    // With the pointer null, a late placeLayers() returns at once.
    m_overlay = nullptr;
}

// Lets code that knows just RemotePageArgs open a page. The new page has no parent, so the caller
// must take ownership, and sessionId keeps its default value because it is not set here.
void installRemotePageFactory(UiInstance& instance)
{
    remotePageFactory(instance).make = [&instance](const RemotePageArgs& args) -> QWidget* {
        RemotePageArgsFull full;
        full.id = args.id;
        full.session = args.session;
        full.switchUuid = args.switchUuid;
        full.tabController = args.tabController;
        return new RemotePage(instance, std::move(full));
    };
}

} // namespace ui
