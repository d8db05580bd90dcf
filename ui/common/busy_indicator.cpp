/*
 * Advances an angle on a periodic scheduler timer and repaints an arc at it: 30 degrees every 50
 * ms, so a full turn takes 12 ticks or 600 ms.
 */
#include "busy_indicator.h"

#include <QPainter>
#include <QPointer>

namespace ui {

BusyIndicator::BusyIndicator(Scheduler& scheduler, QWidget* parent)
    : QWidget(parent)
{
    setObjectName("busyIndicator");
    setFixedSize(kSize, kSize);
    QPointer<BusyIndicator> self(this);
    m_timer = scheduler.periodic(kTickMs, [self] {
        if (self) {
            self->m_angle = (self->m_angle + 30) % 360;
            self->update();
        }
    });
}

BusyIndicator::~BusyIndicator()
{
    // Ends the periodic ticks, which would otherwise go on without a widget.
    m_timer.cancel();
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), 4);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
    // Qt counts arcs in sixteenths of a degree, anticlockwise; the minus sign turns the arc
    // clockwise, and 270 degrees leave a quarter open.
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}

} // namespace ui
