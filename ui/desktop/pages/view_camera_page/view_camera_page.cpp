/*
 * Shows a peer's camera in a tab: it sets up the session root, stacks the widgets over the picture
 * and takes them down with the tab. The constructor runs start, which creates the root before
 * buildBody because the layers are built from it. From then on observable values drive the page:
 * showLayers derives a stage from two flags, and syncMobileActions and placeLayers apply it.
 * Pointer entry and exit over the picture reach the toolbar and the input model through enterView
 * and leaveView. The destructor depends on its order and hands the last steps to
 * finishDisposeLater.
 */
#include "view_camera_page.h"

#include <after_next_frame.h>
#include <dialog_manager.h>
#include <fire_core.h>
#include <image_paint.h>
#include <mobile_actions.h>
#include <platform_ffi.h>
#include <pointer_input.h>
#include <quality_monitor.h>
#include <raw_pointer_mouse_region.h>
#include <raw_touch_gesture_detector_region.h>
#include <remote_page.h>
#include <remote_toolbar.h>
#include <session_menu_state.h>
#include <session_page_steps.h>
#include <shared_states.h>
#include <state_global.h>
#include <theme.h>
#include <toolbar_state.h>
#include <view_style_updater.h>
#include <wakelock_manager.h>

#include <ui_log.h>

#include <host_services.h>

#include <QEnterEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QUuid>

namespace ui {
namespace {

constexpr std::string_view kLogTarget = "ui::view_camera_page";

// Swallows the pointer while shown: what lies below it gets no hover, press or wheel.
class EmptyOverlay final : public QWidget
{
public:
    explicit EmptyOverlay(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName("emptyOverlay");
        // Qt delivers moves without a pressed button only to widgets that track the mouse. Without
        // this, plain hovering would not reach event() to be swallowed.
        setMouseTracking(true);
    }

protected:
    bool event(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            // Qt offers an ignored mouse or wheel event to the parent widget next; accepting it
            // ends the journey here.
            event->accept();
            return true;
        default:
            return QWidget::event(event);
        }
    }
};

// A widget on one colour. Painted rather than auto-filled: Qt skips painting what opaque
// children cover, and the page's first-frame steps wait for the page's own paint.
class Ground : public QWidget
{
public:
    Ground(QColor colour, QWidget* parent)
        : QWidget(parent)
        , m_colour(colour)
    {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

// The image area: black, and the host's system keys stay with the peer's view while the pointer
// is anywhere over it (the picture inside it included).
class ImageArea final : public Ground
{
public:
    ImageArea(UiInstance& instance, QWidget* parent)
        : Ground(Qt::black, parent)
        , m_instance(instance)
    {}

protected:
    void enterEvent(QEnterEvent* event) override
    {
        stopSystemKeyPropagate(false);
        Ground::enterEvent(event);
    }
    // Qt sends no leave event when the pointer moves from a widget onto its own child, so crossing
    // onto the picture does not flip the setting. Moving onto a sibling layer such as the toolbar
    // does.
    void leaveEvent(QEvent* event) override
    {
        stopSystemKeyPropagate(true);
        Ground::leaveEvent(event);
    }

private:
    void stopSystemKeyPropagate(bool stop)
    {
        m_instance.spawn(fireCore(m_instance, "hostStopSystemKeyPropagate",
                                  [stop](auto& core) { return core.hostStopSystemKeyPropagate(stop); }),
                         "hostStopSystemKeyPropagate");
    }

    UiInstance& m_instance;
};

} // namespace

// The id and the tab controller are copied out of args here, because the body moves args into
// start. The wakelock key is a fresh random UUID, so two pages for the same peer never share one.
ViewCameraPage::ViewCameraPage(UiInstance& instance, ViewCameraPageArgs args, ToolbarState& toolbarState,
                               QWidget* parent)
    : QWidget(parent)
    , m_instance(instance)
    , m_id(args.id)
    , m_toolbarState(toolbarState)
    , m_tabController(args.tabController)
    , m_wakelockKey(QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString())
{
    setObjectName("viewCameraPage");
    // Comes before start, because buildBody looks up state in this registry under the same id and
    // sets up no watcher for the current display when it finds none.
    initSharedStates(instance.registry(), m_id);
    start(std::move(args));
}

std::optional<int> ViewCameraPage::sessionCurrentDisplay() const
{
    // Without a root, or once it is closed, there is no answer, so a caller does not get the
    // number of a display that is no longer shown.
    if (!m_ffi || m_ffi->closed) {
        return std::nullopt;
    }
    return m_ffi->ffiModel.pi().currentDisplay;
}

// The step runs later, when the page may be gone. The steps passed in from start therefore capture
// a QPointer and test it first.
void ViewCameraPage::afterFirstFrame(std::function<void()> step)
{
    afterNextShownFrame(*this, m_instance.scheduler(), std::move(step));
}

void ViewCameraPage::start(ViewCameraPageArgs args)
{
    UiInstance& instance = m_instance;
    // 1. The page lives as long as its tab: the window keeps it while other tabs show.
    // 2. The root, a new session unless one is handed over, under the peer id.
    m_ffi = FFI::create(instance, args.sessionId);
    m_ffi->canvasModel.attachViewport(this);
    instance.registry().put<FFI>(m_id, m_ffi);
    m_overlayState = std::make_shared<BlockableOverlayState>(instance);
    // 3. The first image: the keyboard-layout chooser, then the recording state.
    QPointer<ViewCameraPage> self(this);
    // The callback is stored in the root, which is shared and can outlive the page, so it holds
    // the page through a QPointer.
    m_ffi->imageModel.callbacksOnFirstImage.push_back([self, &instance](const std::string&) {
        if (!self) {
            return;
        }
        applyFirstImage(instance, *self->m_ffi);
    });
    // The layers and their watchers are in place before the session starts, so the first peer
    // information already finds something to update.
    buildBody();
    // 4. The camera session.
    SessionStart options;
    options.session = std::move(args.session);
    options.connToken = args.connToken;
    options.isViewCamera = true;
    startPageSession(*m_ffi, m_id, std::move(options), kLogTarget);
    // 5. The loading box; its cancel closes this page's own tab.
    afterFirstFrame([self, &instance, id = m_id] {
        if (self) {
            showConnectingBox(instance, *self->m_ffi, id);
        }
    });
    // 6 to 9.
    startSessionServices(instance, *m_ffi, m_id, m_wakelockKey);
    // 10. The window's events; the main window's come through its control.
    m_windowListener.push_back(listenToWindow(instance, this, &ViewCameraPage::onWindowEvent));
    // 11. The overlay bound to the session.
    bindOverlay(instance, *m_overlayState, *m_ffi);
    // 12. The tab controller's selection callback.
    afterFirstFrame([self] {
        if (self) {
            reportSelection(self->m_tabController, self->m_id);
        }
    });
}

void ViewCameraPage::buildBody()
{
    // Made without a parent, since the BlockableOverlay created further down receives it. The
    // layers built in between are its children or grandchildren.
    m_body = new Ground(MyTheme::current(m_instance).scheme.surface, nullptr);
    m_body->setObjectName("viewCameraPageBody");
    // The image area on black; the focus node a press on the image asks for.
    m_imageArea = new ImageArea(m_instance, m_body);
    m_imageArea->setObjectName("rawkeyFocusNode");
    m_imageArea->setFocusPolicy(Qt::ClickFocus);
    auto& host = m_instance.host();
    m_image =
        new remote_image::ImagePaint(*m_ffi, {m_zoomCursor, cursorOverImage, m_keyboardEnabled, m_remoteCursorMoved},
                                     {&host.pixelBufferTextures(), &host.gpuTextures()}, true, m_imageArea);
    m_image->wrapPicture([this](QWidget* picture) { return touchAndPointerRegion(picture, true); });
    m_quality = std::make_unique<LazyQualityMonitor>(
        m_ffi->qualityMonitorModel, *m_imageArea,
        [this](QualityMonitor* monitor, QWidget* parent) { return touchAndPointerRegion(monitor, false, parent); });
    // m_watchers is the context object of the connections made in this method. Resetting it cuts
    // them all at once, which the destructor relies on. A new connection that captures this should
    // use it too.
    QObject::connect(&m_ffi->qualityMonitorModel, &RxBase::changed, m_watchers.get(), [this] { syncQualityMonitor(); });
    // May run placeLayers while the overlay does not exist yet; the check at the top of
    // placeLayers covers that.
    syncQualityMonitor();
    // Each new size of the area fits the canvas to it after the frame.
    m_viewStyleUpdater = std::make_unique<ViewStyleUpdater>(*m_image, m_instance.scheduler(), [this](QSizeF) {
        auto root = m_ffi;
        m_instance.spawn(root->canvasModel.updateViewStyle(), "updateViewStyle");
    });

    m_emptyOverlay = new EmptyOverlay(m_body);
    m_toolbar = new RemoteToolbar(m_id, m_ffi, m_toolbarState, toolbarHooks(), m_body);
    m_overlay = new BlockableOverlay(m_body, m_overlayState, this);

    auto& ffiModel = m_ffi->ffiModel;
    const RxBase* sources[] = {&ffiModel.pi().isSet, &ffiModel.waitForFirstImage};
    for (const RxBase* source : sources) {
        QObject::connect(source, &RxBase::changed, m_watchers.get(), [this] { showLayers(); });
    }
    // The texture model follows the display the peer shows.
    if (auto current = CurrentDisplayState::find(m_instance.registry(), m_id)) {
        QObject::connect(current.get(), &RxBase::changed, m_watchers.get(), [this] { followCurrentDisplay(); });
    }
    // This signal also fires for changes before the peer information is complete; isSet keeps the
    // texture model from following a display number too early.
    QObject::connect(&ffiModel.pi(), &RxBase::changed, m_watchers.get(), [this] {
        if (m_ffi->ffiModel.pi().isSet.get()) {
            followCurrentDisplay();
        }
    });
    auto& dialogs = m_ffi->dialogManager();
    QObject::connect(&dialogs.mobileActionsVisible, &RxBase::changed, m_watchers.get(),
                     [this] { syncMobileActions(); });
    // The signals report only later changes, so this first call applies the values the flags have
    // now.
    showLayers();
}

// Nests the child in a mouse region and that in a touch region, and returns the outer one. Only
// the picture gets the enter and exit handlers; the quality monitor just passes a press on as a
// focus request, so hovering over it does not count as entering the view by itself.
QWidget* ViewCameraPage::touchAndPointerRegion(QWidget* child, bool image, QWidget* parent)
{
    remote_input::PointerRegionFrame::Handlers handlers;
    if (image) {
        handlers.onEnter = [this](const PointerEvent&) { enterView(); };
        handlers.onExit = [this](const PointerEvent&) { leaveView(); };
    }
    handlers.onPointerDown = [this](const PointerEvent&) { requestFocus(); };
    auto* pointer = new remote_input::CameraRawPointerMouseRegion(remote_input::sessionPointerInput(*m_ffi), child,
                                                                  std::move(handlers));
    return new remote_input::RawTouchGestureDetectorRegion(m_ffi, pointer, true, parent);
}

void ViewCameraPage::requestFocus()
{
    if (!m_imageArea->hasFocus()) {
        m_imageArea->setFocus(Qt::MouseFocusReason);
    }
}

// The flags show and hide layers; the image, the toolbar and the focus node are never recreated.
void ViewCameraPage::showLayers()
{
    const bool peerInfo = m_ffi->ffiModel.pi().isSet.get();
    const bool waiting = m_ffi->ffiModel.waitForFirstImage.get();
    // Missing peer information wins over the other flag: isSet false gives connecting whatever
    // waiting says, isSet true with waiting true gives waitingForImage, and isSet true with
    // waiting false gives ready.
    const Stage stage = !peerInfo ? Stage::connecting : (waiting ? Stage::waitingForImage : Stage::ready);
    // Acts only on the step into ready, not on later calls while the page stays ready; otherwise
    // any change of a flag would close open dialogs.
    if (stage == Stage::ready && m_stage != Stage::ready) {
        const auto sinceToggle = m_instance.scheduler().nowMs() - sessionMenuState(m_instance).togglePrivacyModeTime;
        // Dialogs and overlay state survive when privacy mode was toggled a short while ago. The
        // comparison is strict, so a toggle exactly at the limit still counts as recent.
        if (sinceToggle > kOverlayRenewAfterPrivacyToggleMs) {
            m_ffi->dialogManager().dismissAll();
            renewOverlayState();
        }
    }
    // Stored after the comparison above, which needs the old stage, and before syncMobileActions
    // and placeLayers, which read the new one.
    m_stage = stage;
    if (peerInfo) {
        followCurrentDisplay();
    }
    // The image widget is already visible while the first picture is awaited; the empty layer
    // above it holds back the pointer until the stage is ready.
    m_image->setVisible(peerInfo);
    m_emptyOverlay->setVisible(stage != Stage::ready);
    syncMobileActions();
    placeLayers();
}

void ViewCameraPage::followCurrentDisplay()
{
    const int display = m_ffi->ffiModel.pi().currentDisplay;
    // The numbers alone do not suffice: if both start at 0, the first display would look already
    // followed. m_texturesFollowed lets the first call through, and later calls pass only on a
    // real change.
    if (display != m_ffi->textureModel.currentDisplay || !m_texturesFollowed) {
        m_texturesFollowed = true;
        m_ffi->textureModel.updateCurrentDisplay(display);
    }
}

void ViewCameraPage::syncMobileActions()
{
    const bool android = m_ffi->ffiModel.pi().platform == "Android";
    // Built once, when the peer first reports itself as Android. After that only the visibility
    // changes.
    if (android && !m_mobileActions) {
        // The widget keeps this callback, so a strong pointer in it would hold the session root
        // alive for as long as the widget exists.
        std::weak_ptr<FFI> weakRoot = m_ffi;
        m_mobileActions = makeMobileActionsOverlayEntry(
            m_instance,
            [weakRoot] {
                if (auto root = weakRoot.lock()) {
                    root->dialogManager().setMobileActionsOverlayVisible(false);
                }
            },
            *m_ffi, size());
        // Changing the parent hides a widget in Qt, so the visibility has to be set after this, as
        // the block below does.
        m_mobileActions->setParent(m_body);
    }
    if (m_mobileActions) {
        m_mobileActions->setVisible(m_stage == Stage::ready && m_ffi->dialogManager().mobileActionsVisible.get());
    }
}

// Gives the existing overlay widget a new state object instead of rebuilding the layers. The state
// is bound to the session before the widget switches to it, so the widget never shows an unbound
// one.
void ViewCameraPage::renewOverlayState()
{
    m_overlayState = std::make_shared<BlockableOverlayState>(m_instance);
    bindOverlay(m_instance, *m_overlayState, *m_ffi);
    m_overlay->setState(m_overlayState);
}

QualityMonitor* ViewCameraPage::qualityMonitor() const
{
    return m_quality->monitor();
}

void ViewCameraPage::syncQualityMonitor()
{
    if (m_quality->sync()) {
        placeLayers();
    }
}

void ViewCameraPage::placeLayers()
{
    // Nothing can be placed while buildBody has not made the overlay, nor after the destructor has
    // cleared the pointer.
    if (!m_overlay) {
        return;
    }
    const QRect area = rect();
    m_overlay->setGeometry(area);
    m_body->setGeometry(area);
    m_imageArea->setGeometry(area);
    // The image is a child of the image area, so it takes that widget's own rectangle rather than
    // the page's.
    m_image->setGeometry(m_imageArea->rect());
    m_quality->place(kQualityMonitorInset);
    m_emptyOverlay->setGeometry(area);
    m_toolbar->setGeometry(area);
    if (m_mobileActions) {
        // Raised first, so the toolbar and the empty layer, which are raised after it, end up
        // above it.
        m_mobileActions->raise();
    }
    // Until the peer information arrives the empty layer covers the toolbar too.
    if (m_stage == Stage::connecting) {
        m_toolbar->raise();
        m_emptyOverlay->raise();
    } else {
        // The last one raised lies on top. Once peer information is there the toolbar can be used,
        // even while the empty layer still blocks the picture that is being awaited.
        m_emptyOverlay->raise();
        m_toolbar->raise();
    }
}

void ViewCameraPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeLayers();
}

void ViewCameraPage::onWindowEvent(host::WindowEvent event)
{
    auto& global = stateGlobal(m_instance);
    switch (event) {
    case host::WindowEvent::Focus:
        global.isFocused.set(true);
        break;
    case host::WindowEvent::Blur:
        global.isFocused.set(false);
        break;
    case host::WindowEvent::Minimize:
        // A minimized window gives up its hold on the wakelock; restoring or maximizing takes it
        // again under the same key, which the destructor also passes on.
        wakelockManager(m_instance).disable(m_wakelockKey);
        break;
    case host::WindowEvent::Maximize:
    case host::WindowEvent::Restore:
        wakelockManager(m_instance).enable(m_wakelockKey);
        break;
    case host::WindowEvent::EnterFullScreen:
        global.setFullscreen(true);
        break;
    case host::WindowEvent::LeaveFullScreen:
        global.setFullscreen(false);
        break;
    // These are listed by name instead of under a default, so that a compiler's switch warning can
    // point out an enumerator added later.
    case host::WindowEvent::Resized:
    case host::WindowEvent::Moved:
    case host::WindowEvent::Close:
    case host::WindowEvent::Unmaximize:
        break;
    }
}

// The first hook stores the toolbar's hover callback under an owner number, the second removes it.
// Both go through a QPointer and do nothing once the page is gone.
ImageHoverHooks ViewCameraPage::toolbarHooks()
{
    QPointer<ViewCameraPage> self(this);
    return {[self](std::int64_t owner, std::function<void(bool)> callback) {
                if (self) {
                    self->m_toolbarHoverOwner = owner;
                    self->m_toolbarHover = std::move(callback);
                }
            },
            [self](std::int64_t owner) {
                // Only the current owner may clear the callback. If owner 1 registers, owner 2
                // replaces it and owner 1 then signs off late, the callback of owner 2 stays.
                if (self && self->m_toolbarHoverOwner == owner) {
                    self->m_toolbarHoverOwner.reset();
                    self->m_toolbarHover = {};
                }
            }};
}

void ViewCameraPage::callToolbarHover(bool inside)
{
    if (!m_toolbarHover) {
        return;
    }
    // A failing callback is logged and dropped here, because enterView and leaveView still have to
    // inform the input model after this call.
    try {
        m_toolbarHover(inside);
    } catch (const std::exception& error) {
        log::debug(kLogTarget, std::string("toolbar hover callback failed: ") + error.what());
    } catch (...) {
        log::debug(kLogTarget, "toolbar hover callback failed");
    }
}

void ViewCameraPage::enterView()
{
    cursorOverImage.set(true);
    callToolbarHover(true);
    // Entering with the pointer is enough to take the focus, no click needed. leaveView does not
    // give it back; it only tells the input model.
    requestFocus();
    m_ffi->inputModel.enterOrLeave(true);
}

void ViewCameraPage::leaveView()
{
    cursorOverImage.set(false);
    callToolbarHover(false);
    m_ffi->inputModel.enterOrLeave(false);
}

ViewCameraPage::~ViewCameraPage()
{
    // 1.
    const bool closeSession = CloseSessionOnDispose::of(m_instance).take(m_id);
    // Comes before the models are released: the steps below can change observable values, and a
    // watcher would then call into a page that is half taken down.
    m_watchers.reset();
    // 2.
    log::debug(kLogTarget, "VIEW CAMERA PAGE dispose session " + m_ffi->sessionId.toString() + " " + m_id);
    // 3.
    m_instance.spawn(m_ffi->textureModel.onViewCameraPageDispose(closeSession), "onViewCameraPageDispose");
    // 4.
    if (closeSession) {
        // Only a session that is about to close is told that the pointer left; one that goes on
        // after this page keeps its input state.
        m_ffi->inputModel.enterOrLeave(false);
    }
    // 5.
    m_windowListener.clear();
    releasePageViews(*m_ffi);
    // 6 to 10 after the page is gone.
    finishDisposeLater(m_instance, m_ffi, m_id, m_wakelockKey, closeSession, "view camera page dispose");
    // The layers go while the page's members still live.
    m_viewStyleUpdater.reset();
    // Left to Qt, the child widgets would be deleted in the base class destructor, after the
    // page's members are gone, although the layers use the session root and the hooks. The style
    // updater is reset first because it was built on the image widget.
    delete m_overlay;
    // Makes placeLayers return at once if something still calls it during the rest of the
    // destruction.
    m_overlay = nullptr;
}

} // namespace ui
