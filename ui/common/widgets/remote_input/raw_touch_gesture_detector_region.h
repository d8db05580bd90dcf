#pragma once

// The touch and stylus half of a remote view: a widget around the pointer region that feeds
// touch points (QTouchEvent), pens and erasers (QTabletEvent) and the child's mouse events to the
// gesture recognizers, and turns their gestures into cursor moves, clicks, drags, wheel steps
// and pinch messages. Mouse input enters too, so that its gestures are recorded as "mouse" and
// send nothing: the pointer region sends those.
//
// Handlers run one at a time, in the order their gestures came, each awaiting its calls in
// turn, so that a tap's release never overtakes the move of its press. A failing core call is
// logged and ends its handler. The recognizers, their timers and the queue die with the region.

#include <gesture_details.h>
#include <gesture_host.h>
#include <input_messages.h>
#include <task.h>

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QMouseEvent;
class QTabletEvent;
class QTouchEvent;

namespace ui {
class FFI;
}

namespace ui::remote_input {

class RawTouchGestureDetectorRegion final : public QWidget
{
public:
    // The child is the pointer region; `isCamera` sends no pinch.
    RawTouchGestureDetectorRegion(std::shared_ptr<FFI> root, QWidget* child, bool isCamera = false,
                                  QWidget* parent = nullptr);
    ~RawTouchGestureDetectorRegion() override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Handler = std::function<Task<void>()>;
    using Kind = gestures::PointerDeviceKind;

    void bindGestures();
    void touch(QTouchEvent& event);
    void tablet(QTabletEvent& event);
    void mouse(const QMouseEvent& event);
    void feed(gestures::PointerPhase phase, int pointer, Kind kind, int buttons, QPointF global);
    void enqueue(Handler handler);
    Task<void> drain();

    // The handlers, in the order the recognizers call them.
    Task<void> tapDown(gestures::TapDownDetails details);
    Task<void> tapUp(gestures::TapUpDetails details);
    Task<void> doubleTapDown(gestures::TapDownDetails details);
    Task<void> doubleTap();
    Task<void> longPressDown(gestures::LongPressDownDetails details);
    Task<void> longPress();
    Task<void> longPressMoveUpdate(gestures::LongPressMoveUpdateDetails details);
    Task<void> longPressUp();
    Task<void> doubleFingerTapDown(gestures::TapDownDetails details);
    Task<void> doubleFingerTap(gestures::TapDownDetails details);
    Task<void> oneFingerPanStart(gestures::DragStartDetails details);
    Task<void> oneFingerPanUpdate(gestures::DragUpdateDetails details);
    Task<void> oneFingerPanEnd();
    Task<void> oneFingerPanCancel();
    Task<void> twoFingerScaleUpdate(gestures::ScaleUpdateDetails details);
    Task<void> twoFingerScaleEnd();
    Task<void> threeFingerVerticalDragUpdate(gestures::DragUpdateDetails details);

    // Moves the remote cursor to a point of the view: true when it lay in the remote rectangle
    // and the move was sent.
    static Task<bool> moveCursor(FFI& root, QPointF localPosition);
    // The touch "scale" message; false (logged) when the core refused it.
    static Task<bool> sendTouchScale(FFI& root, std::int64_t value);
    bool touchBased() const;

    const std::weak_ptr<FFI> m_root;
    const bool m_isCamera;
    // The page may take the child away first.
    QPointer<QWidget> m_child;

    QPointF m_longPressPosition;
    // None until a long press came down in the remote rectangle.
    std::optional<std::int64_t> m_longPressTime;
    double m_threeFingerScrollSum = 0;
    double m_lastScale = 1;
    std::optional<gestures::TapDownDetails> m_lastTapDownDetails;
    std::optional<Kind> m_lastDeviceKind;
    QPointF m_lastPosition;
    bool m_touchPanActive = false;
    QPointF m_doubleFingerTapPosition;

    std::deque<Handler> m_queue;
    bool m_draining = false;
    TaskSet m_tasks;
    std::unique_ptr<gestures::GestureHost> m_host;
};

} // namespace ui::remote_input
