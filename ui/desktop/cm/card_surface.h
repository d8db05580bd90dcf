#pragma once

// The bordered, rounded surface of the approval and ended-session cards, in the window theme's
// container colour.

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

} // namespace ui::cm
