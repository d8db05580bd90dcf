/*
 * Draws a line inside its padding and turns mouse moves into horizontal steps. A press stores the
 * pointer's x, each move with a button held reports the difference from the stored x and replaces
 * it, and a release clears it.
 */
#include "draggable_divider.h"

#include <QMouseEvent>
#include <QPainter>

namespace ui {

DraggableDivider::DraggableDivider(DraggableDividerSpec spec, QWidget* parent)
    : QWidget(parent)
    , m_spec(std::move(spec))
{
    setObjectName("draggableDivider");
    setCursor(Qt::SizeHorCursor);
    setMouseTracking(true);
    if (m_spec.axis == Qt::Vertical) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    } else {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

QSize DraggableDivider::sizeHint() const
{
    const QSize line = m_spec.axis == Qt::Vertical ? QSize(m_spec.thickness, 0) : QSize(0, m_spec.thickness);
    return line.grownBy(m_spec.padding);
}

void DraggableDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect inside = rect().marginsRemoved(m_spec.padding);
    QRect line = inside;
    // Only the thickness is set, so the line starts at the padding's left or top edge and fills
    // the other direction.
    if (m_spec.axis == Qt::Vertical) {
        line.setWidth(m_spec.thickness);
    } else {
        line.setHeight(m_spec.thickness);
    }
    painter.fillRect(line, m_spec.color);
}

void DraggableDivider::mousePressEvent(QMouseEvent* event)
{
    m_lastX = event->position().x();
}

void DraggableDivider::mouseMoveEvent(QMouseEvent* event)
{
    // Mouse tracking also delivers moves without a button; these must not reach the callback.
    if (event->buttons() == Qt::NoButton) {
        return;
    }
    const double x = event->position().x();
    // Without a stored x there is nothing to measure from, so such a move only sets the start for
    // the next one.
    if (m_lastX && m_spec.onMove) {
        m_spec.onMove(x - *m_lastX);
    }
    m_lastX = x;
}

void DraggableDivider::mouseReleaseEvent(QMouseEvent*)
{
    m_lastX.reset();
}

} // namespace ui
