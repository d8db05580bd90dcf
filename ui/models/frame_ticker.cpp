/*
 * Calls a function about every 16 ms from a QTimer, passing the microseconds since the last
 * start().
 */
#include "canvas_view.h"

#include <QElapsedTimer>
#include <QTimer>

namespace ui {

namespace {

constexpr int kFrameIntervalMs = 16;

class QtFrameTicker final : public FrameTicker
{
public:
    explicit QtFrameTicker(Callback onTick)
        : m_onTick(std::move(onTick))
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kFrameIntervalMs);
        // The timer is a member, so the connection ends with the object whose `this` it captures.
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_onTick(std::chrono::microseconds(m_clock.nsecsElapsed() / 1000)); });
    }

    void start() override
    {
        // Restarting the clock makes the time passed to the callback count from zero again.
        m_clock.start();
        m_timer.start();
    }
    void stop() override { m_timer.stop(); }
    bool isRunning() const override { return m_timer.isActive(); }

private:
    Callback m_onTick;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

} // namespace

std::unique_ptr<FrameTicker> makeQtFrameTicker(FrameTicker::Callback onTick)
{
    return std::make_unique<QtFrameTicker>(std::move(onTick));
}

} // namespace ui
