/*
 * Moves a box over its parent widget and turns mouse drags into those moves. A left-button drag on
 * a PanHandle becomes a stream of deltas for its callback; when that callback calls
 * Draggable::panBy, each delta is clamped, stored and applied to the widget. Separately, Draggable
 * filters its parent's events and places itself again when the parent resizes. The
 * DraggableKeyPosition is held by reference, so it must outlive the box.
 */
#include "draggable.h"

#include <chat_model.h>

#include <QEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace ui {

Draggable::Draggable(DraggableKeyPosition& position, QSizeF size, bool checkScreenSize, ChatModel* chatModel,
                     QWidget* parent)
    : QWidget(parent)
    , m_position(position)
    , m_size(size)
    , m_checkScreenSize(checkScreenSize)
    , m_chatModel(chatModel)
{
    resize(size.toSize());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void Draggable::setContent(QWidget* content)
{
    content->setParent(this);
    layout()->addWidget(content);
}

QSizeF Draggable::viewSize() const
{
    return parentWidget() ? QSizeF(parentWidget()->size()) : m_size;
}

void Draggable::panBy(QPointF delta)
{
    // Starts from the stored fractional position rather than pos(), so the rounding of toPoint()
    // does not add up over many small moves.
    const QPointF moved = draggedBy(m_position.position(), delta, m_size, viewSize());
    m_position.update(moved);
    move(moved.toPoint());
    if (m_chatModel) {
        m_chatModel->setChatWindowPosition(moved.toPoint());
    }
}

void Draggable::place()
{
    // Without a parent, viewSize() is the box's own size, and adjusting to that would push any
    // position to (0, 0) and store it.
    if (m_checkScreenSize && parentWidget()) {
        m_position.tryAdjust(m_size.width(), m_size.height(), 1, viewSize());
    }
    move(m_position.position().toPoint());
}

bool Draggable::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange) {
        // The filter comes off the old parent first, or that parent's events would still be
        // delivered here.
        if (m_watchedParent) {
            m_watchedParent->removeEventFilter(this);
        }
        m_watchedParent = parentWidget();
        if (m_watchedParent) {
            m_watchedParent->installEventFilter(this);
        }
        place();
    }
    return QWidget::event(event);
}

bool Draggable::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedParent && event->type() == QEvent::Resize) {
        place();
    }
    return false;
}

PanHandle::PanHandle(std::function<void(QPointF)> onPanUpdate, QWidget* parent)
    : QWidget(parent)
    , m_onPanUpdate(std::move(onPanUpdate))
{}

void PanHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Global coordinates, because the box moves along under the cursor and local ones would
        // shift with it.
        m_last = event->globalPosition();
    }
    event->accept();
}

void PanHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (m_last && (event->buttons() & Qt::LeftButton)) {
        const QPointF delta = event->globalPosition() - *m_last;
        m_last = event->globalPosition();
        if (m_onPanUpdate) {
            m_onPanUpdate(delta);
        }
    }
    event->accept();
}

void PanHandle::mouseReleaseEvent(QMouseEvent* event)
{
    m_last.reset();
    event->accept();
}

CustomAppBar::CustomAppBar(std::function<void(QPointF)> onPanUpdate, QWidget* content, QWidget* parent)
    : PanHandle(std::move(onPanUpdate), parent)
{
    setObjectName("customAppBar");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

QSize CustomAppBar::sizeHint() const
{
    return {PanHandle::sizeHint().width(), 56};
}

} // namespace ui
