#pragma once

// What the recognizers hand to their callbacks.

#include "pointer_event.h"

#include <QPointF>

#include <optional>

namespace ui::gestures {

struct TapDownDetails
{
    QPointF globalPosition;
    QPointF localPosition;
    std::optional<PointerDeviceKind> kind;
};

struct TapUpDetails
{
    QPointF globalPosition;
    QPointF localPosition;
    PointerDeviceKind kind = PointerDeviceKind::Touch;
};

struct LongPressDownDetails
{
    QPointF globalPosition;
    QPointF localPosition;
    PointerDeviceKind kind = PointerDeviceKind::Touch;
};

struct LongPressMoveUpdateDetails
{
    QPointF globalPosition;
    QPointF localPosition;
};

struct DragStartDetails
{
    QPointF globalPosition;
    QPointF localPosition;
    std::optional<PointerDeviceKind> kind;
};

struct DragUpdateDetails
{
    QPointF delta;
    QPointF globalPosition;
    QPointF localPosition;
};

// Velocity in logical pixels per second.
struct DragEndDetails
{
    QPointF velocity;
};

struct ScaleStartDetails
{
    QPointF focalPoint;
    QPointF localFocalPoint;
    int pointerCount = 0;
};

struct ScaleUpdateDetails
{
    QPointF focalPoint;
    QPointF localFocalPoint;
    QPointF focalPointDelta;
    // Relative to the finger span when the current set of fingers began.
    double scale = 1.0;
    int pointerCount = 0;
};

struct ScaleEndDetails
{
    QPointF velocity;
    int pointerCount = 0;
};

} // namespace ui::gestures
