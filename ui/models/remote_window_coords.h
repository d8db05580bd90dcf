#pragma once

// Geometry snapshots of a session's view: the canvas (CanvasCoords) and, during a drag that
// crosses windows, another remote window of the same peer (RemoteWindowCoords). Fields only:
// their JSON and the answering between windows come with the remote cursor.

#include "canvas_model.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace ui {

struct CanvasCoords
{
    double x = 0;
    double y = 0;
    double scale = 1;
    double scrollX = 0;
    double scrollY = 0;
    ScrollStyle scrollStyle = ScrollStyle::scrollauto;
    QSizeF size;

    static CanvasCoords fromCanvas(const CanvasModel& canvas)
    {
        return {canvas.x, canvas.y, canvas.scale, canvas.scrollX, canvas.scrollY, canvas.scrollStyle, canvas.size};
    }
};

struct RemoteWindowCoords
{
    // On the screen.
    QRectF windowRect;
    CanvasCoords canvas;
    QPointF cursorOffset;
    // The displays it shows, in remote coordinates.
    QRectF remoteRect;
    // Its window's top-left minus this window's.
    QPointF relativeOffset;
};

} // namespace ui
