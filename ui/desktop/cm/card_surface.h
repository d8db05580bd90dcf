#pragma once

// The bordered, rounded surface of the approval and ended-session cards, in the window theme's
// container colour.

#include <QImage>
#include <QWidget>

namespace ui::cm {

class CardSurface : public QWidget
{
public:
    explicit CardSurface(double radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
};

// The antialiased rounded rect inside `area` (0.5 in from its edges), filled and outlined. Its
// corners are rasterised in the smallest such rect, kept for the next paints, and the straight
// parts filled from between them: the pixels the whole path would give, without rasterising it.
void paintRoundedSurface(QPainter& painter, const QRect& area, double radius, const QColor& fill,
                         const QColor& outline);

} // namespace ui::cm
