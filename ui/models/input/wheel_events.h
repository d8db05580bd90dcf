#pragma once

// The wheel and trackpad events of the remote view as the session's input model takes them: a
// scroll signal (a wheel turn), and the trackpad's pan/zoom gesture with its pan delta in logical
// pixels and its cumulative scale, which starts at 1.0 with each gesture.

#include <QPointF>

#include <variant>

namespace ui {

struct ScrollSignal
{
    // Positive towards the user and to the right.
    QPointF scrollDelta;
    QPointF position;
};

struct PanZoomStart
{
    QPointF position;
};

struct PanZoomUpdate
{
    QPointF panDelta;
    double scale = 1.0;
};

struct PanZoomEnd
{
    QPointF position;
};

using WheelGestureEvent = std::variant<ScrollSignal, PanZoomStart, PanZoomUpdate, PanZoomEnd>;

} // namespace ui
