#pragma once

// Fakes of what a page attaches to the canvas model: a view of a given size and pixel ratio,
// scroll bars over a given content length, and a frame ticker the test steps.

#include <canvas_view.h>

#include <algorithm>
#include <utility>

namespace ui::testing {

struct FakeViewport final : CanvasViewport
{
    FakeViewport(QSizeF size, double ratio = 1)
        : size(size)
        , ratio(ratio)
    {}
    QSizeF logicalSize() const override { return size; }
    double devicePixelRatio() const override { return ratio; }

    QSizeF size;
    double ratio;
};

// A bar over `content` pixels of which `viewport` are shown, at `at`.
struct FakeScrollAxis final : ScrollAxis
{
    FakeScrollAxis(double content = 0, double viewport = 0, double at = 0, bool isAttached = true)
        : content(content)
        , viewport(viewport)
        , at(at)
        , isAttached(isAttached)
    {}
    bool attached() const override { return isAttached; }
    double position() const override { return at; }
    double extentBefore() const override { return at; }
    double extentInside() const override { return viewport; }
    double extentAfter() const override { return std::max(content - viewport - at, 0.0); }
    void jumpTo(double position) override { at = position; }

    double content;
    double viewport;
    double at;
    bool isAttached;
};

struct ManualFrameTicker final : FrameTicker
{
    explicit ManualFrameTicker(Callback onTick)
        : onTick(std::move(onTick))
    {}
    void start() override
    {
        running = true;
        ++starts;
    }
    void stop() override { running = false; }
    bool isRunning() const override { return running; }
    // A frame at `elapsedMs` since the start, when running.
    void frame(double elapsedMs)
    {
        if (running) {
            onTick(std::chrono::microseconds(static_cast<long long>(elapsedMs * 1000)));
        }
    }

    Callback onTick;
    bool running = false;
    int starts = 0;
};

} // namespace ui::testing
