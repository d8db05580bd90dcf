/*
 * Watches the viewport of a terminal view and offers each press, move and release to the drag
 * reporter first. A press the reporter declines becomes the anchor of a selection drag. Moves past
 * the top or bottom edge then scroll the view on a timer and extend the selection from that
 * anchor, until clearSelectionDrag() drops the state. The filter consumes no event, so work that
 * must follow the view's own handling is posted to the scheduler. The last pointer position is
 * also kept for the wheel handler installed on the terminal.
 */
#include "terminal_mouse_interaction.h"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace ui {

namespace {

// The pointer number is 0 for every event, so the reporter sees a single pointer. buttons() is the
// state after the event: on the release of the left button, primaryHeld is false.
TerminalPointerEvent pointerEvent(const QMouseEvent& event)
{
    return {0, event.deviceType() == QInputDevice::DeviceType::Mouse, event.buttons().testFlag(Qt::LeftButton),
            event.position(), event.modifiers()};
}

void noFinish(bool) {}
void noCancel() {}

} // namespace

TerminalMouseInteraction::TerminalMouseInteraction(terminal::TerminalController& controller, Scheduler& scheduler,
                                                   Clipboard& clipboard, TerminalView::Options options, QWidget* parent)
    : QWidget(parent)
    , m_scheduler(scheduler)
    , m_terminal(controller.terminal())
    , m_view(new TerminalView(controller, scheduler, clipboard, std::move(options), this))
    , m_dragReporter(scheduler)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->viewport()->installEventFilter(this);
    installMouseHandler();
}

TerminalMouseInteraction::~TerminalMouseInteraction()
{
    *m_alive = false;
    // The reporter's destructor does not resume a suspended controller, so this call does.
    m_dragReporter.cancel();
    clearSelectionDrag();
    restoreMouseHandler();
}

void TerminalMouseInteraction::installMouseHandler()
{
    // The handler captures this object, which is why the destructor must take it off the terminal.
    m_mouseHandler = std::make_shared<terminal::WheelButtonFixMouseHandler>([this] { return cellAtPointer(); });
    m_previousMouseHandler = m_terminal.mouseHandler();
    m_terminal.setMouseHandler(m_mouseHandler);
}

void TerminalMouseInteraction::restoreMouseHandler()
{
    // If someone else has installed a handler since, theirs stays in place.
    if (m_terminal.mouseHandler() == m_mouseHandler) {
        m_terminal.setMouseHandler(m_previousMouseHandler);
    }
}

std::optional<terminal::MouseCell> TerminalMouseInteraction::cellAtPointer() const
{
    // Empty until the first pointer or wheel event has arrived.
    if (!m_lastPointerPosition) {
        return std::nullopt;
    }
    return m_view->reportCellAt(*m_lastPointerPosition);
}

bool TerminalMouseInteraction::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_view->viewport()) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends this instead of the second press of a double click, so it has to start a drag too.
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        m_lastPointerPosition = mouse->position();
        handlePointerDown(pointerEvent(*mouse));
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        m_lastPointerPosition = mouse->position();
        handlePointerMove(pointerEvent(*mouse));
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        m_lastPointerPosition = mouse->position();
        handlePointerEnd(pointerEvent(*mouse));
        break;
    }
    case QEvent::Wheel:
        // Stored before the view handles the wheel, so its report uses the cell under the pointer
        // now.
        m_lastPointerPosition = static_cast<QWheelEvent*>(event)->position();
        break;
    case QEvent::Resize:
        // Every cell moved under the pointer.
        clearSelectionDrag();
        break;
    default:
        break;
    }
    // The view sees every event too; a drag the reporter took finds its input suspended.
    return false;
}

void TerminalMouseInteraction::handlePointerDown(const TerminalPointerEvent& event)
{
    if (m_dragReporter.handleDown(event, m_terminal, m_view)) {
        clearSelectionDrag();
        return;
    }
    if (!event.isMouse || !event.primaryHeld) {
        return;
    }
    clearSelectionDrag();
    const auto cell = m_view->cellAt(event.position);
    // scrollSelection() looks the anchor's line up by its id, so the anchor does not depend on the
    // scroll position.
    m_selectionAnchor = m_terminal.anchorAt(cell.line, cell.column);
    m_selectionAltScreen = m_terminal.altScreenActive();
    m_selectionDragPosition = event.position;
}

void TerminalMouseInteraction::handlePointerMove(const TerminalPointerEvent& event)
{
    if (m_dragReporter.handleMove(event, m_terminal, m_view, noFinish, noCancel)) {
        return;
    }
    // The button is up although no release came, so the drag is stale.
    if (!event.isMouse || !event.primaryHeld) {
        clearSelectionDrag();
        return;
    }
    if (!m_selectionAnchor) {
        return;
    }
    m_selectionDragPosition = event.position;
    setScrollDirection(directionFor(event.position));
    // Once auto-scroll has moved the view, the selection must be drawn from the anchor again on
    // each move. It is posted so that it runs after the view has handled this same event.
    if (m_autoScrolled) {
        m_scheduler.post([this, alive = std::weak_ptr<bool>(m_alive)] {
            if (const auto live = alive.lock(); live && *live) {
                scrollSelection(false);
            }
        });
    }
}

void TerminalMouseInteraction::handlePointerEnd(const TerminalPointerEvent& event)
{
    const bool reported = m_dragReporter.handleEnd(event, m_terminal, m_view, noFinish, noCancel);
    if (reported || m_selectionAnchor) {
        // Applies the last dragged position once more before the anchor is dropped.
        if (m_autoScrolled) {
            scrollSelection(false);
        }
        clearSelectionDrag();
    }
}

int TerminalMouseInteraction::directionFor(QPointF point) const
{
    // For a viewport 480 high, y = -1 gives -1, y = 479 gives 0 and y = 480 gives 1.
    if (point.y() < 0) {
        return -1;
    }
    return point.y() >= m_view->viewport()->height() ? 1 : 0;
}

void TerminalMouseInteraction::setScrollDirection(int direction)
{
    // Further moves past the same edge leave the timer alone, so they do not delay its next tick.
    if (direction == m_scrollDirection) {
        return;
    }
    // This also sets the direction to 0, so the new one must be stored afterwards.
    stopAutoScroll();
    m_scrollDirection = direction;
    if (direction == 0) {
        return;
    }
    // The first step happens at once. It may reach the end of the buffer or drop the drag, both of
    // which reset the direction, and then no timer is started.
    scrollSelection();
    if (m_scrollDirection != 0) {
        m_autoScrollTimer = m_scheduler.periodic(kAutoScrollMs, [this] { scrollSelection(); });
    }
}

// With `scroll` false only the selection is extended, and the view stays where it is.
void TerminalMouseInteraction::scrollSelection(bool scroll)
{
    if (!m_selectionAnchor || !m_selectionAltScreen || !m_selectionDragPosition) {
        return;
    }
    // The remote program switched screens, or the anchor's line left the scrollback.
    if (m_terminal.altScreenActive() != *m_selectionAltScreen || !m_terminal.lineIndexOf(m_selectionAnchor->lineId)) {
        clearSelectionDrag();
        return;
    }
    if (scroll) {
        // At the top, scrollTop 0 with direction -1 clamps back to 0, so the timer stops. The
        // direction is then 0 again, and the next move past the edge makes a new attempt.
        const int target = std::clamp(m_view->scrollTop() + m_scrollDirection, 0, m_view->maxScrollTop());
        if (target != m_view->scrollTop()) {
            m_view->setScrollTop(target);
            m_autoScrolled = true;
        } else {
            stopAutoScroll();
        }
    }
    m_view->selectTo(*m_selectionAnchor, *m_selectionDragPosition);
}

void TerminalMouseInteraction::clearSelectionDrag()
{
    m_selectionAnchor.reset();
    m_selectionAltScreen.reset();
    m_selectionDragPosition.reset();
    m_autoScrolled = false;
    stopAutoScroll();
}

// Leaves m_autoScrolled as it is, so moves later in the same drag still extend the selection from
// the anchor.
void TerminalMouseInteraction::stopAutoScroll()
{
    m_autoScrollTimer.cancel();
    m_scrollDirection = 0;
}

} // namespace ui
