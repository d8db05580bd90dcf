#include "card_surface.h"

#include <palette_roles.h>

#include <QPainter>
#include <QPainterPath>

namespace ui::cm {

CardSurface::CardSurface(double radius, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
{}

void CardSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    painter.fillPath(path, roles::surfaceContainerHigh(*this));
    painter.setPen(QPen(roles::outline(*this), 1));
    painter.drawPath(path);
}

} // namespace ui::cm
