#pragma once

// The floating action bar of a mobile peer's session: back, home, recent apps and hide, on a
// translucent rounded bar that is dragged as a whole. Its size follows the scale.

#include "draggable.h"

#include <functional>

namespace ui {

struct MobileActions
{
    std::function<void()> back;
    std::function<void()> home;
    std::function<void()> recentApps;
    std::function<void()> hide;
};

class DraggableMobileActions : public Draggable
{
public:
    static constexpr double kWidth = 200;
    static constexpr double kHeight = 45;

    DraggableMobileActions(double scale, DraggableKeyPosition& position, MobileActions actions,
                           QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_scale;
};

} // namespace ui
