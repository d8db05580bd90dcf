#pragma once

// What the canvas model reads of the page that shows the remote image. The page attaches them:
// the view's logical size and device pixel ratio, the two scroll bars of the "scrollbar" layout
// and the frame ticker of edge scrolling's fallback. Tests attach fakes.

#include <QSizeF>

#include <chrono>
#include <functional>
#include <memory>

namespace ui {

class CanvasViewport
{
public:
    virtual ~CanvasViewport() = default;
    // In logical pixels of the window.
    virtual QSizeF logicalSize() const = 0;
    virtual double devicePixelRatio() const = 0;
};

// One scroll bar, in logical pixels. Its content begins at 0 and ends at position + extentAfter.
class ScrollAxis
{
public:
    virtual ~ScrollAxis() = default;
    // A scroll view uses it; the other values mean nothing otherwise.
    virtual bool attached() const = 0;
    virtual double position() const = 0;
    virtual double extentBefore() const = 0;
    virtual double extentInside() const = 0;
    virtual double extentAfter() const = 0;
    virtual void jumpTo(double position) = 0;
};

// Calls back once a frame while running, with the time since it was started.
class FrameTicker
{
public:
    using Callback = std::function<void(std::chrono::microseconds elapsed)>;
    virtual ~FrameTicker() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

// The page's ticker, made for the given callback.
using FrameTickerProvider = std::function<std::unique_ptr<FrameTicker>(FrameTicker::Callback onTick)>;

// Qt's: a precise 16 ms timer, the elapsed time read from a monotonic clock. GUI thread.
std::unique_ptr<FrameTicker> makeQtFrameTicker(FrameTicker::Callback onTick);

} // namespace ui
