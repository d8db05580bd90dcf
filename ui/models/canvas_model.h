#pragma once

// The view geometry of a session: where the remote image sits in the view and at what scale.
// Here only what the session root and the image model call; the view styles, scrolling and edge
// scrolling come with the canvas work.

#include <task.h>

#include <memory>
#include <string>

namespace ui {

class FFI;

class CanvasModel
{
public:
    std::weak_ptr<FFI> parent;
    // The peer of the session.
    std::string id;
    double x = 0;
    double y = 0;
    double scale = 1;

    Task<void> updateViewStyle() { co_return; }
    Task<void> updateScrollStyle() { co_return; }
    Task<void> initializeEdgeScrollEdgeThickness() { co_return; }
    void clear()
    {
        x = 0;
        y = 0;
        scale = 1;
    }
};

} // namespace ui
