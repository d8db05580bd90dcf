/*
 * Recognizes gestures over a remote view and turns them into cursor moves, clicks, scrolls and
 * scale messages for the peer. Qt's touch, pen and mouse events are reduced by feed() to one form
 * and handed to the gesture host, which drives the recognizers. Their callbacks queue coroutines
 * instead of acting at once, and drain() runs these one by one, so a handler waiting for a send is
 * not overtaken by the next. The handlers pass positions, the device kind and the pan state to
 * each other through members, and lock the weak session pointer whenever they need the session.
 */
#include "raw_touch_gesture_detector_region.h"

#include <custom_touch_recognizer.h>
#include <double_finger_tap_recognizer.h>
#include <double_tap_recognizer.h>
#include <hold_tap_move_recognizer.h>
#include <long_press_recognizer.h>
#include <tap_recognizer.h>

#include <ffi.h>
#include <platform_ffi.h>
#include <ui_log.h>

#include <QMouseEvent>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <string>

namespace ui::remote_input {

namespace {

constexpr std::string_view kLogTarget = "remote_input";
// A pan this soon after a long press down starts at the long press's point.
constexpr std::int64_t kPanAfterLongPressMs = 500;
// Device pointer ids of the mouse and the pen; touch points bring their own, from 0 up.
constexpr int kMousePointer = -1;
constexpr int kStylusPointer = -2;

using gestures::PointerDeviceKind;
using gestures::PointerPhase;
using helpers::MouseButtons;

// An event without a device counts as a touch on a screen.
PointerDeviceKind touchKind(const QPointingDevice* device)
{
    return device && device->type() == QInputDevice::DeviceType::TouchPad ? PointerDeviceKind::Trackpad
                                                                          : PointerDeviceKind::Touch;
}

// Only three buttons are carried over, so a press of a back or forward button alone gives 0.
int mouseButtons(Qt::MouseButtons buttons)
{
    return (buttons & Qt::LeftButton ? gestures::kPrimaryButton : 0) |
           (buttons & Qt::RightButton ? gestures::kSecondaryButton : 0) |
           (buttons & Qt::MiddleButton ? gestures::kMiddleButton : 0);
}

} // namespace

// The root must not be null, as its scheduler is read right here for the gesture host. Afterwards
// only a weak reference remains, so the region does not keep the session alive.
RawTouchGestureDetectorRegion::RawTouchGestureDetectorRegion(std::shared_ptr<FFI> root, QWidget* child, bool isCamera,
                                                             QWidget* parent)
    : QWidget(parent)
    , m_root(root)
    , m_isCamera(isCamera)
    , m_child(child)
    , m_host(std::make_unique<gestures::GestureHost>(root->instance.scheduler()))
{
    setObjectName("rawTouchGestureDetectorRegion");
    // Without this attribute Qt delivers no touch events to the widget.
    setAttribute(Qt::WA_AcceptTouchEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (m_child) {
        layout->addWidget(m_child);
        // The pointer region takes the mouse's events; the recognizers see them on the way.
        m_child->installEventFilter(this);
    }
    bindGestures();
}

RawTouchGestureDetectorRegion::~RawTouchGestureDetectorRegion()
{
    if (m_child) {
        m_child->removeEventFilter(this);
    }
    // Recognizers first, silently, so that nothing is queued while the handlers go.
    m_host.reset();
    m_tasks.close();
}

// Details are captured by value because a queued handler may run long after the callback, and the
// reference it was given, are gone.
void RawTouchGestureDetectorRegion::bindGestures()
{
    using namespace gestures;
    auto& tap = m_host->add<TapGestureRecognizer>();
    tap.onTapDown = [this](const TapDownDetails& d) { enqueue([this, d] { return tapDown(d); }); };
    tap.onTapUp = [this](const TapUpDetails& d) { enqueue([this, d] { return tapUp(d); }); };
    // Nothing to do here: tapUp() sends the click.
    tap.onTap = [] {};

    auto& doubleTap = m_host->add<DoubleTapGestureRecognizer>();
    doubleTap.onDoubleTapDown = [this](const TapDownDetails& d) { enqueue([this, d] { return doubleTapDown(d); }); };
    doubleTap.onDoubleTap = [this] { enqueue([this] { return this->doubleTap(); }); };

    auto& press = m_host->add<LongPressGestureRecognizer>();
    press.onLongPressDown = [this](const LongPressDownDetails& d) { enqueue([this, d] { return longPressDown(d); }); };
    press.onLongPress = [this] { enqueue([this] { return longPress(); }); };
    press.onLongPressMoveUpdate = [this](const LongPressMoveUpdateDetails& d) {
        enqueue([this, d] { return longPressMoveUpdate(d); });
    };
    press.onLongPressUp = [this] { enqueue([this] { return longPressUp(); }); };

    // It claims the second touch of a tap-and-hold; its callbacks send nothing.
    auto& hold = m_host->add<HoldTapMoveGestureRecognizer>();
    hold.onHoldDragStart = [this](const DragStartDetails& d) {
        // Queued even though it only sets a member, so that handlers queued earlier still see the
        // device kind of their own gesture.
        enqueue([this, d]() -> Task<void> {
            m_lastDeviceKind = d.kind;
            co_return;
        });
    };
    hold.onHoldDragUpdate = [](const DragUpdateDetails&) {};
    hold.onHoldDragEnd = [](const DragEndDetails&) {};

    auto& fingers = m_host->add<DoubleFingerTapGestureRecognizer>();
    fingers.onDoubleFingerTapDown = [this](const TapDownDetails& d) {
        enqueue([this, d] { return doubleFingerTapDown(d); });
    };
    fingers.onDoubleFingerTap = [this](const TapDownDetails& d) { enqueue([this, d] { return doubleFingerTap(d); }); };

    auto& custom = m_host->add<CustomTouchGestureRecognizer>();
    custom.onOneFingerPanStart = [this](const DragStartDetails& d) {
        enqueue([this, d] { return oneFingerPanStart(d); });
    };
    custom.onOneFingerPanUpdate = [this](const DragUpdateDetails& d) {
        enqueue([this, d] { return oneFingerPanUpdate(d); });
    };
    custom.onOneFingerPanEnd = [this](const DragEndDetails&) { enqueue([this] { return oneFingerPanEnd(); }); };
    custom.onOneFingerPanCancel = [this] { enqueue([this] { return oneFingerPanCancel(); }); };
    custom.onTwoFingerScaleStart = [this](const ScaleStartDetails&) {
        // A second finger voids a pending tap, so that a later tapUp() or pan start finds none.
        // The scale goes back to 1, the value the first update of the new pinch is compared with.
        enqueue([this]() -> Task<void> {
            m_lastTapDownDetails.reset();
            m_lastScale = 1;
            co_return;
        });
    };
    custom.onTwoFingerScaleUpdate = [this](const ScaleUpdateDetails& d) {
        enqueue([this, d] { return twoFingerScaleUpdate(d); });
    };
    custom.onTwoFingerScaleEnd = [this](const ScaleEndDetails&) { enqueue([this] { return twoFingerScaleEnd(); }); };
    // Bound for every peer: the handler reads the peer's platform when the update comes.
    custom.onThreeFingerVerticalDragUpdate = [this](const DragUpdateDetails& d) {
        enqueue([this, d] { return threeFingerVerticalDragUpdate(d); });
    };
}

// --- Input.

bool RawTouchGestureDetectorRegion::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        // Accepted, so that Qt makes no mouse events of the touches.
        touch(static_cast<QTouchEvent&>(*event));
        event->accept();
        return true;
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        tablet(static_cast<QTabletEvent&>(*event));
        // An ignored tablet event would make Qt follow up with a mouse event for the pen.
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

bool RawTouchGestureDetectorRegion::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_child.data()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            mouse(static_cast<const QMouseEvent&>(*event));
            break;
        default:
            break;
        }
    }
    // The base filter returns false, so the child still receives every event seen here.
    return QWidget::eventFilter(watched, event);
}

void RawTouchGestureDetectorRegion::touch(QTouchEvent& event)
{
    if (event.type() == QEvent::TouchCancel) {
        // A cancel concerns the whole touch sequence, so the single points are not looked at.
        m_host->cancelAll();
        return;
    }
    const PointerDeviceKind kind = touchKind(event.pointingDevice());
    // One Qt event carries all fingers, each with a state of its own. Stationary ones fall through
    // to the default case, as nothing about them has changed.
    for (const QEventPoint& point : event.points()) {
        switch (point.state()) {
        case QEventPoint::State::Pressed:
            feed(PointerPhase::Down, point.id(), kind, gestures::kPrimaryButton, point.globalPosition());
            break;
        case QEventPoint::State::Updated:
            feed(PointerPhase::Move, point.id(), kind, gestures::kPrimaryButton, point.globalPosition());
            break;
        case QEventPoint::State::Released:
            feed(PointerPhase::Up, point.id(), kind, 0, point.globalPosition());
            break;
        default:
            break;
        }
    }
}

// The pen is a single pointer with a fixed id; its eraser end differs only in the device kind.
void RawTouchGestureDetectorRegion::tablet(QTabletEvent& event)
{
    const PointerDeviceKind kind = event.pointerType() == QPointingDevice::PointerType::Eraser
                                       ? PointerDeviceKind::InvertedStylus
                                       : PointerDeviceKind::Stylus;
    switch (event.type()) {
    case QEvent::TabletPress:
        feed(PointerPhase::Down, kStylusPointer, kind, gestures::kPrimaryButton, event.globalPosition());
        break;
    case QEvent::TabletMove:
        // A hovering pen is no gesture; the host drops moves of a pointer that is not down.
        feed(PointerPhase::Move, kStylusPointer, kind, gestures::kPrimaryButton, event.globalPosition());
        break;
    default:
        feed(PointerPhase::Up, kStylusPointer, kind, 0, event.globalPosition());
        break;
    }
}

void RawTouchGestureDetectorRegion::mouse(const QMouseEvent& event)
{
    // Qt's mouse events made of touches or pens came in as those already.
    if (const auto* device = event.pointingDevice(); device && device->type() != QInputDevice::DeviceType::Mouse &&
                                                     device->type() != QInputDevice::DeviceType::TouchPad) {
        return;
    }
    // Qt lists the buttons held after the change: a press includes the new button, and the release
    // of the last one gives 0.
    const int buttons = mouseButtons(event.buttons());
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        feed(PointerPhase::Down, kMousePointer, PointerDeviceKind::Mouse, buttons, event.globalPosition());
        break;
    case QEvent::MouseMove:
        feed(PointerPhase::Move, kMousePointer, PointerDeviceKind::Mouse, buttons, event.globalPosition());
        break;
    default:
        feed(PointerPhase::Up, kMousePointer, PointerDeviceKind::Mouse, buttons, event.globalPosition());
        break;
    }
}

void RawTouchGestureDetectorRegion::feed(PointerPhase phase, int pointer, Kind kind, int buttons, QPointF global)
{
    gestures::PointerEvent event;
    event.phase = phase;
    event.pointer = pointer;
    event.kind = kind;
    event.buttons = buttons;
    event.position = global;
    // The region is moved, never scaled: global to local is an offset.
    event.transform = gestures::PointerTransform{mapFromGlobal(QPointF(0, 0))};
    // For a region at 100,50 on the screen the offset is -100,-50, so the global point 130,90
    // becomes 30,40.
    event.localPosition = event.transform.map(global);
    m_host->handleEvent(event);
}

// --- The queue.

void RawTouchGestureDetectorRegion::enqueue(Handler handler)
{
    m_queue.push_back(std::move(handler));
    // Only one drain runs at a time: the flag is set before the spawn, and a handler queued while
    // another is being awaited just joins the queue. Two drains would interleave, and a button up
    // could pass the down before it. There is no lock, so both functions have to run on the same
    // thread.
    if (!m_draining) {
        m_draining = true;
        m_tasks.spawn(drain(), "touch gesture handlers");
    }
}

Task<void> RawTouchGestureDetectorRegion::drain()
{
    while (!m_queue.empty()) {
        // The handler is moved into this frame and kept until its await ends. Handlers written as
        // lambda coroutines read their captures through it, so destroying it sooner would leave
        // them with dangling captures.
        Handler next = std::move(m_queue.front());
        m_queue.pop_front();
        // An exception ends only its own handler, and the ones queued behind it still run. If it
        // left the loop, m_draining would stay true and nothing queued later would start.
        try {
            auto running = next();
            co_await std::move(running);
        } catch (const std::exception& e) {
            log::warn(kLogTarget, std::string("touch gesture handler failed: ") + e.what());
        }
    }
    // Nothing is awaited between the last check for an empty queue and this reset, so no handler
    // can slip in between and be left waiting.
    m_draining = false;
}

// --- The handlers.

bool RawTouchGestureDetectorRegion::touchBased() const
{
    // Judged by the last gesture that named a device. Callbacks without details, such as
    // longPress(), rely on an earlier handler having stored the kind.
    return gestures::isTouchBased(m_lastDeviceKind);
}

// Root is a plain reference, so the caller has to hold its shared pointer until the await is over.
Task<bool> RawTouchGestureDetectorRegion::moveCursor(FFI& root, QPointF localPosition)
{
    auto moving = root.cursorModel.move(localPosition.x(), localPosition.y());
    const bool moved = co_await std::move(moving);
    co_return moved;
}

Task<bool> RawTouchGestureDetectorRegion::sendTouchScale(FFI& root, std::int64_t value)
{
    const std::string message = helpers::touchScaleMessage(value);
    // The lambda holds references to the message and the root. Both last through the await: the
    // message in this coroutine's frame, the root through the caller's shared pointer.
    auto sending =
        callCore(root.instance, [&](auto& core) { return core.sessionSendPointer(root.sessionId, message); });
    auto result = co_await std::move(sending);
    // A failed send is logged and returned as false instead of thrown, so that the caller can
    // leave out what would follow.
    if (!result) {
        log::warn(kLogTarget, "sessionSendPointer failed: " + result.error().message);
        co_return false;
    }
    co_return true;
}

// Sends nothing yet. The stored touch is picked up either by tapUp(), which then sends the whole
// click, or by oneFingerPanStart(), which begins the drag at it.
Task<void> RawTouchGestureDetectorRegion::tapDown(gestures::TapDownDetails details)
{
    m_lastDeviceKind = details.kind;
    if (touchBased()) {
        m_lastPosition = details.localPosition;
        m_lastTapDownDetails = details;
    }
    co_return;
}

Task<void> RawTouchGestureDetectorRegion::tapUp(gestures::TapUpDetails details)
{
    // Taken before any return, so that one tap down is never used for two gestures.
    const auto taken = std::exchange(m_lastTapDownDetails, std::nullopt);
    auto root = m_root.lock();
    if (!root || !touchBased()) {
        co_return;
    }
    const bool moved = co_await moveCursor(*root, details.localPosition);
    if (!moved) {
        co_return;
    }
    // The down was held back until now. While a pan is active it is left out, since the pan
    // handlers deal with the left button themselves.
    if (taken && !m_touchPanActive) {
        co_await root->inputModel.tapDown(MouseButtons::left);
    }
    co_await root->inputModel.tapUp(MouseButtons::left);
}

Task<void> RawTouchGestureDetectorRegion::doubleTapDown(gestures::TapDownDetails details)
{
    m_lastDeviceKind = details.kind;
    auto root = m_root.lock();
    if (!root || !touchBased()) {
        co_return;
    }
    // Kept for doubleTap(), whose callback carries no position.
    m_lastPosition = details.localPosition;
    co_await moveCursor(*root, m_lastPosition);
}

Task<void> RawTouchGestureDetectorRegion::doubleTap()
{
    auto root = m_root.lock();
    if (!root || !touchBased()) {
        co_return;
    }
    // In touch mode the clicks are dropped when the cursor model marked its last move as blocked;
    // the check of the position below applies in either mode.
    if (root->ffiModel.touchMode && root->cursorModel.lastMoveBlocked) {
        co_return;
    }
    if (root->cursorModel.isInRemoteRect(m_lastPosition)) {
        co_await root->inputModel.tap(MouseButtons::left);
        co_await root->inputModel.tap(MouseButtons::left);
    }
}

Task<void> RawTouchGestureDetectorRegion::longPressDown(gestures::LongPressDownDetails details)
{
    m_lastDeviceKind = details.kind;
    auto root = m_root.lock();
    if (!root || !touchBased()) {
        co_return;
    }
    m_lastPosition = details.localPosition;
    // Stored before the check of the remote rectangle, so longPress() always works with the latest
    // point. The time below is taken only for points inside it.
    m_longPressPosition = details.localPosition;
    if (!root->cursorModel.isInRemoteRect(m_longPressPosition)) {
        co_return;
    }
    m_longPressTime = root->instance.scheduler().epochMs();
    // An Android peer gets the left button pressed now and held until longPressUp(), so that it
    // sees a real hold. Other peers get a right click from longPress() instead.
    if (root->ffiModel.isPeerAndroid()) {
        co_await moveCursor(*root, m_longPressPosition);
        co_await root->inputModel.tapDown(MouseButtons::left);
    }
}

Task<void> RawTouchGestureDetectorRegion::longPress()
{
    auto root = m_root.lock();
    if (!root || !touchBased() || root->ffiModel.isPeerAndroid()) {
        co_return;
    }
    const bool moved = co_await moveCursor(*root, m_longPressPosition);
    // Without the move the right click would land wherever the cursor happened to be.
    if (moved) {
        co_await root->inputModel.tap(MouseButtons::right);
    }
}

Task<void> RawTouchGestureDetectorRegion::longPressMoveUpdate(gestures::LongPressMoveUpdateDetails details)
{
    auto root = m_root.lock();
    // Only an Android peer has the button held during a long press, so only there does moving drag
    // anything. Points outside the remote rectangle are skipped, which leaves the cursor at the
    // last one inside.
    if (!root || !root->ffiModel.isPeerAndroid() || !touchBased() ||
        !root->cursorModel.isInRemoteRect(details.localPosition)) {
        co_return;
    }
    co_await moveCursor(*root, details.localPosition);
}

Task<void> RawTouchGestureDetectorRegion::longPressUp()
{
    auto root = m_root.lock();
    if (!root || !touchBased()) {
        co_return;
    }
    // Ends the hold that longPressDown() began on an Android peer; other peers are sent the up as
    // well.
    co_await root->inputModel.tapUp(MouseButtons::left);
}

Task<void> RawTouchGestureDetectorRegion::doubleFingerTapDown(gestures::TapDownDetails details)
{
    m_lastDeviceKind = details.kind;
    if (touchBased()) {
        m_doubleFingerTapPosition = details.localPosition;
    }
    co_return;
}

Task<void> RawTouchGestureDetectorRegion::doubleFingerTap(gestures::TapDownDetails details)
{
    m_lastDeviceKind = details.kind;
    auto root = m_root.lock();
    // The position tested is the one stored at the fingers' tap down, not the one in this call's
    // details.
    if (!root || !touchBased() || !root->cursorModel.isInRemoteRect(m_doubleFingerTapPosition)) {
        co_return;
    }
    // At the cursor, which the fingers did not move.
    co_await root->inputModel.tap(MouseButtons::right);
}

Task<void> RawTouchGestureDetectorRegion::oneFingerPanStart(gestures::DragStartDetails details)
{
    // The pan takes over the pending tap, so a later tapUp() finds none and sends no down of its
    // own.
    const auto taken = std::exchange(m_lastTapDownDetails, std::nullopt);
    if (taken && taken->kind) {
        m_lastDeviceKind = taken->kind;
    }
    auto root = m_root.lock();
    if (!root || !touchBased()) {
        co_return;
    }
    if (taken) {
        // The button press below acts at the cursor, and the finger has already moved on to the
        // pan's start position. Going back to where it came down first makes the drag grab what
        // was touched.
        co_await moveCursor(*root, taken->localPosition);
    }
    const QPointF at = details.localPosition;
    if (root->cursorModel.shouldBlock(at.x(), at.y()) || !root->cursorModel.isInRemoteRect(at)) {
        co_return;
    }
    // Set only once the checks have passed. For a pan refused above, the updates do nothing and a
    // cancel sends no button up.
    m_touchPanActive = true;
    root->cursorModel.trySetRemoteWindowCoords();
    // With a long press down at 1000 ms, a pan starting at 1400 is 400 ms later and begins at the
    // long press's point. At 1500 the difference is 500, no longer below the limit, and the cursor
    // stays where it is.
    if (m_longPressTime && root->instance.scheduler().epochMs() - *m_longPressTime < kPanAfterLongPressMs) {
        co_await moveCursor(*root, m_longPressPosition);
    }
    // Relative mode pans without a held button. The end and cancel handlers check the same flag,
    // so that a down and its up belong together.
    if (!root->inputModel.relativeMouseModeEnabled.get()) {
        co_await root->inputModel.sendMouse("down", MouseButtons::left);
    }
    // Moved after the down, so that the stretch from the start point to here is already part of
    // the drag.
    co_await moveCursor(*root, at);
}

Task<void> RawTouchGestureDetectorRegion::oneFingerPanUpdate(gestures::DragUpdateDetails details)
{
    auto root = m_root.lock();
    const QPointF at = details.localPosition;
    // Updates over a blocked position are dropped without ending the pan: the active flag stays
    // set, and later updates count again.
    if (!root || !touchBased() || root->cursorModel.shouldBlock(at.x(), at.y()) || !m_touchPanActive) {
        co_return;
    }
    if (root->inputModel.relativeMouseModeEnabled.get()) {
        co_await root->inputModel.sendMobileRelativeMouseMove(details.delta.x(), details.delta.y());
    } else {
        co_await root->cursorModel.updatePan(details.delta, at, true);
    }
}

Task<void> RawTouchGestureDetectorRegion::oneFingerPanEnd()
{
    // Cleared before the checks, so that the pan is over even when the session is already gone.
    m_touchPanActive = false;
    auto root = m_root.lock();
    if (!root || !touchBased()) {
        co_return;
    }
    root->cursorModel.clearRemoteWindowCoords();
    if (!root->inputModel.relativeMouseModeEnabled.get()) {
        co_await root->inputModel.sendMouse("up", MouseButtons::left);
    }
}

Task<void> RawTouchGestureDetectorRegion::oneFingerPanCancel()
{
    // The old value tells whether the start got past its checks; if it did not, there is no button
    // to release.
    const bool pressed = std::exchange(m_touchPanActive, false);
    auto root = m_root.lock();
    if (!root || !pressed || !touchBased()) {
        co_return;
    }
    // A pan cancelled (its touches taken by the system) would leave the peer's left button down.
    root->cursorModel.clearRemoteWindowCoords();
    if (!root->inputModel.relativeMouseModeEnabled.get()) {
        co_await root->inputModel.sendMouse("up", MouseButtons::left);
    }
}

Task<void> RawTouchGestureDetectorRegion::twoFingerScaleUpdate(gestures::ScaleUpdateDetails details)
{
    auto root = m_root.lock();
    if (!root || !touchBased()) {
        co_return;
    }
    const auto change = helpers::pinchScaleChange(details.scale, m_lastScale);
    // The recognizer's scale counts from the start of the pinch, so each update is compared with
    // the one before it. The stored value moves on even when there is no change to send or the
    // view is a camera's.
    m_lastScale = details.scale;
    if (change && !m_isCamera) {
        co_await sendTouchScale(*root, *change);
    }
}

Task<void> RawTouchGestureDetectorRegion::twoFingerScaleEnd()
{
    auto root = m_root.lock();
    if (!root || !touchBased() || m_isCamera) {
        co_return;
    }
    // The pinch is closed with the value 0, and the button up follows only if that message went
    // out.
    const bool sent = co_await sendTouchScale(*root, 0);
    if (!sent) {
        co_return;
    }
    co_await root->inputModel.sendMouse("up", MouseButtons::left);
}

Task<void> RawTouchGestureDetectorRegion::threeFingerVerticalDragUpdate(gestures::DragUpdateDetails details)
{
    auto root = m_root.lock();
    if (!root || root->ffiModel.isPeerAndroid()) {
        co_return;
    }
    // A quarter of the movement is summed up, so a step needs more than 4 px in one direction.
    // Three updates of 2 px give 0.5, 1.0 and 1.5: the second does not pass the limit yet, the
    // third scrolls by 1 and starts the sum again from 0.
    m_threeFingerScrollSum += details.delta.y() / 4;
    if (m_threeFingerScrollSum > 1 || m_threeFingerScrollSum < -1) {
        const std::int64_t step = m_threeFingerScrollSum > 1 ? 1 : -1;
        // The excess is dropped: one step per update at most.
        m_threeFingerScrollSum = 0;
        co_await root->inputModel.scroll(step);
    }
}

} // namespace ui::remote_input
