/*
 * Widgets that wrap a child view and turn Qt mouse, wheel and gesture events into calls on a
 * PointerInput. A shared frame owns the input, lays out the child and runs the optional handlers;
 * a press goes to the handler first and then to the subclass's pointerDown(). The full region
 * routes presses, hovers, drags, releases and wheel gestures, and keeps its cursor in step with
 * the view-only state. The camera region sends moves without a held button and swallows drags and
 * releases.
 */
#include "raw_pointer_mouse_region.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <variant>

namespace ui::remote_input {

PointerRegionFrame::PointerRegionFrame(std::unique_ptr<PointerInput> input, QWidget* child, Handlers handlers,
                                       QWidget* parent)
    : QWidget(parent)
    , m_input(std::move(input))
    , m_handlers(std::move(handlers))
{
    // Qt stops a hover at the first widget under the pointer that does not track the mouse, so
    // the child tracks too and lets its hovers through to here.
    setMouseTracking(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) {
        child->setMouseTracking(true);
        layout->addWidget(child);
    }
}

void PointerRegionFrame::enterEvent(QEnterEvent* event)
{
    if (m_handlers.onEnter) {
        m_handlers.onEnter(PointerEventFromQt(*event));
    }
    QWidget::enterEvent(event);
}

void PointerRegionFrame::leaveEvent(QEvent* event)
{
    if (m_handlers.onExit) {
        // A leave carries no position: where the pointer went, as the exit handler wants it.
        const QPointF global = QCursor::pos();
        PointerEvent exit;
        exit.buttons = static_cast<int>(QGuiApplication::mouseButtons());
        exit.position = window()->mapFromGlobal(global);
        exit.localPosition = mapFromGlobal(global);
        m_handlers.onExit(exit);
    }
    QWidget::leaveEvent(event);
}

// Double clicks arrive here too: Qt's default double-click handler calls the press handler, so the
// second press is reported like the first.
void PointerRegionFrame::mousePressEvent(QMouseEvent* event)
{
    const PointerEvent pointer = PointerEventFromQt(*event);
    if (m_handlers.onPointerDown) {
        m_handlers.onPointerDown(pointer);
    }
    pointerDown(pointer);
    event->accept();
}

RawPointerMouseRegion::RawPointerMouseRegion(std::unique_ptr<PointerInput> input, QWidget* child,
                                             std::optional<QCursor> cursor, Handlers handlers, QWidget* parent)
    : PointerRegionFrame(std::move(input), child, std::move(handlers), parent)
    , m_cursor(std::move(cursor))
{
    setObjectName("rawPointerMouseRegion");
    // Without a notifier the flag never changes, and the single call below is enough. With one,
    // passing this as the context makes Qt drop the connection when the region is destroyed.
    if (auto* changes = m_input->viewOnlyChanges()) {
        connect(changes, &RxBase::changed, this, [this] { updateCursor(); });
    }
    // The signal reports only later changes, so the starting state is applied here.
    updateCursor();
}

void RawPointerMouseRegion::updateCursor()
{
    if (m_cursor && !m_input->viewOnly()) {
        setCursor(*m_cursor);
    } else {
        // With no cursor of its own the widget shows the one inherited from its parent.
        unsetCursor();
    }
}

bool RawPointerMouseRegion::event(QEvent* event)
{
    // QWidget has no separate handler for native gestures, so they are picked out here. They count
    // as handled even when the conversion yields nothing.
    if (event->type() == QEvent::NativeGesture) {
        forward(m_wheel.fromGesture(static_cast<QNativeGestureEvent&>(*event)));
        event->accept();
        return true;
    }
    return PointerRegionFrame::event(event);
}

void RawPointerMouseRegion::pointerDown(const PointerEvent& event)
{
    m_input->onPointDownImage(event);
}

void RawPointerMouseRegion::mouseMoveEvent(QMouseEvent* event)
{
    const PointerEvent pointer = PointerEventFromQt(*event);
    // No held button means a hover; any held button, such as left and right together as mask 3,
    // makes it a drag.
    if (pointer.buttons == 0) {
        m_input->onPointHoverImage(pointer);
    } else {
        m_input->onPointMoveImage(pointer);
    }
    event->accept();
}

void RawPointerMouseRegion::mouseReleaseEvent(QMouseEvent* event)
{
    m_input->onPointUpImage(PointerEventFromQt(*event));
    event->accept();
}

void RawPointerMouseRegion::wheelEvent(QWheelEvent* event)
{
    handleWheel(*event);
}

void RawPointerMouseRegion::handleWheel(QWheelEvent& event)
{
    forward(m_wheel.fromWheel(event));
    event.accept();
}

void RawPointerMouseRegion::forward(const std::optional<WheelGestureEvent>& event)
{
    if (!event) {
        return;
    }
    std::visit(
        [this](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, ScrollSignal>) {
                m_input->onPointerSignalImage(e);
            } else if constexpr (std::is_same_v<E, PanZoomStart>) {
                m_input->onPointerPanZoomStart(e);
            } else if constexpr (std::is_same_v<E, PanZoomUpdate>) {
                m_input->onPointerPanZoomUpdate(e);
            } else {
                // Reached by elimination: a further alternative in the variant would land here and
                // compile only if this call accepted it.
                m_input->onPointerPanZoomEnd(e);
            }
        },
        *event);
}

CameraRawPointerMouseRegion::CameraRawPointerMouseRegion(std::unique_ptr<PointerInput> input, QWidget* child,
                                                         Handlers handlers, QWidget* parent)
    : PointerRegionFrame(std::move(input), child, std::move(handlers), parent)
{
    setObjectName("cameraRawPointerMouseRegion");
}

void CameraRawPointerMouseRegion::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    const PointerEvent pointer = PointerEventFromQt(*event);
    if (pointer.buttons != 0) {
        return;
    }
    // The window position is used, not the region's. Only y has a lower bound: -7 is sent as 0,
    // while an x of -4 stays -4. The NaN test is needed because std::max(0.0, NaN) returns 0.0 and
    // would hide it.
    const QPointF at = pointer.position;
    // Above the view's top edge counts as its top; a y that is no number passes as it is.
    const double y = std::isnan(at.y()) ? at.y() : std::max(0.0, at.y());
    m_input->handlePointerDevicePos("mouse", true, "", at.x(), y);
}

void CameraRawPointerMouseRegion::mouseReleaseEvent(QMouseEvent* event)
{
    // Accepted without a call, so that the release does not travel on to the parent.
    event->accept();
}

} // namespace ui::remote_input
