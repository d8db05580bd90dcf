#pragma once

// When a terminal view drew a frame. The view implements it on its paint events; tests drive
// a manual one.

#include <functional>

namespace ui::terminal {

class FrameNotifier
{
public:
    virtual ~FrameNotifier() = default;
    // Runs once, after the next frame was drawn.
    virtual void afterNextFrame(std::function<void()> callback) = 0;
    virtual void requestFrame() = 0;
};

} // namespace ui::terminal
