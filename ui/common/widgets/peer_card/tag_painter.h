#pragma once

// The tag dots of a card: one dot per colour, extending to the left of an anchor point, the
// first tag's colour leftmost as a full circle and every other dot a crescent cut 1 px clear of
// its left neighbour, so that a row of 25 reads as overlapping coins.

#include <QColor>
#include <QPainterPath>
#include <QPointF>

#include <vector>

class QPainter;

namespace ui {

class TagPainter
{
public:
    // Radius 4 on grid cards, 3 on tiles.
    TagPainter(std::vector<QColor> colors, double radius);

    // Dot k counts from the right: k = 0 is the last tag's colour.
    QPointF centre(std::size_t k) const;
    // The dot's outline, relative to the anchor.
    QPainterPath dot(std::size_t k) const;
    // The strip's width left of the anchor.
    double width() const;
    void paint(QPainter& painter, QPointF anchor) const;

    double radius() const { return m_radius; }

private:
    double m_radius;
    // In reverse order of the tags.
    std::vector<QColor> m_colors;
};

} // namespace ui
