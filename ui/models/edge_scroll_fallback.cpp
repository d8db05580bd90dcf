/*
 * Turns frame times into canvas scrolling: start arms the first-frame flag, and each later tick
 * scrolls by a share of scrollVector that grows with the time since the tick before.
 */
#include "edge_scroll_fallback.h"

#include "canvas_model.h"

namespace ui {

EdgeScrollFallbackState::EdgeScrollFallbackState(CanvasModel& canvas, const FrameTickerProvider& tickerProvider)
    : m_canvas(canvas)
    , m_ticker(tickerProvider ? tickerProvider([this](std::chrono::microseconds elapsed) { tick(elapsed); }) : nullptr)
{}

void EdgeScrollFallbackState::start()
{
    if (m_ticker && !m_ticker->isRunning()) {
        m_firstTick = true;
        m_ticker->start();
    }
}

void EdgeScrollFallbackState::stop()
{
    if (m_ticker) {
        m_ticker->stop();
    }
}

void EdgeScrollFallbackState::tick(std::chrono::microseconds elapsed)
{
    if (m_firstTick) {
        m_lastElapsed = elapsed;
        m_firstTick = false;
        return;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed - m_lastElapsed).count();
    m_lastElapsed = elapsed;
    // A gap of 50 ms scrolls by 50 * 0.1 / 16.67, about 0.3 of the vector.
    m_canvas.performEdgeScroll(scrollVector * (double(ms) * kShareOfVectorPerFrame / kFrameMs));
}

} // namespace ui
