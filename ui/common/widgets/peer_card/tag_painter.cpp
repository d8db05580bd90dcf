/*
 * Paints a card's tag colours as a row of overlapping dots growing leftwards from the anchor. The
 * constructor reverses the tags, so index 0 is the rightmost dot and the last index, the first
 * tag, is the one dot() leaves whole.
 */
#include "tag_painter.h"

#include <QPainter>

#include <algorithm>

namespace ui {

TagPainter::TagPainter(std::vector<QColor> colors, double radius)
    : m_radius(radius)
    , m_colors(colors.rbegin(), colors.rend())
{}

QPointF TagPainter::centre(std::size_t k) const
{
    return {-double(k + 1) * (m_radius + 1), m_radius};
}

QPainterPath TagPainter::dot(std::size_t k) const
{
    const QPointF c = centre(k);
    const QRectF own(c.x() - m_radius, c.y() - m_radius, 2 * m_radius, 2 * m_radius);
    QPainterPath path;
    if (k + 1 == m_colors.size()) {
        path.addEllipse(own);
        return path;
    }
    // Qt counts degrees counter-clockwise with y up; the shape is given clockwise with y down.
    path.arcMoveTo(own, -240);
    path.arcTo(own, -240, -240);
    path.closeSubpath();
    // With radius 4, dot 0 is centred at x = -5 and its left neighbour at -10. The cutting circle
    // at -9 is that neighbour moved 1 px right, which leaves the gap.
    const QRectF cut = own.translated(-m_radius, 0);
    path.arcMoveTo(cut, -300);
    path.arcTo(cut, -300, -120);
    path.closeSubpath();
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

double TagPainter::width() const
{
    return m_colors.empty() ? 0 : double(m_colors.size()) * (m_radius + 1) + m_radius;
}

void TagPainter::paint(QPainter& painter, QPointF anchor) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.translate(anchor);
    for (std::size_t k = 0; k < m_colors.size(); ++k) {
        painter.setBrush(m_colors[k]);
        painter.drawPath(dot(k));
    }
    painter.restore();
}

} // namespace ui
