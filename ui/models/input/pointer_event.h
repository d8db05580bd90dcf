#pragma once

// A pointer event over the remote view as the session's input model takes it.

#include <QPointF>

namespace ui {

enum class PointerKind
{
    mouse,
    touch,
    stylus,
    unknown,
};

struct PointerEvent
{
    PointerKind kind = PointerKind::mouse;
    // Left 1, right 2, middle 4, back 8, forward 16.
    int buttons = 0;
    // In the window and in the pointer region, logical pixels.
    QPointF position;
    QPointF localPosition;
};

} // namespace ui
