#pragma once

// Edge scrolling where the local pointer cannot be moved back: a frame ticker scrolls the canvas
// by a tenth of the vector per 60 Hz frame. The first frame after a start only records its time.
// GUI thread.

#include "canvas_view.h"

#include <QPointF>

#include <chrono>
#include <memory>

namespace ui {

class CanvasModel;

class EdgeScrollFallbackState
{
public:
    static constexpr double kFrameMs = 16.666666666666668;
    static constexpr double kShareOfVectorPerFrame = 0.1;

    EdgeScrollFallbackState(CanvasModel& canvas, const FrameTickerProvider& tickerProvider);

    // Set by the canvas model before each start.
    QPointF scrollVector;

    // Starts the ticker unless it runs; its next frame only records the time.
    void start();
    void stop();
    bool isRunning() const { return m_ticker && m_ticker->isRunning(); }

private:
    void tick(std::chrono::microseconds elapsed);

    CanvasModel& m_canvas;
    std::unique_ptr<FrameTicker> m_ticker;
    std::chrono::microseconds m_lastElapsed{0};
    bool m_firstTick = true;
};

} // namespace ui
