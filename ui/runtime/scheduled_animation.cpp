/*
 * Moves a progress between 0 and 1 over time and passes the eased value to a callback. Both
 * directions and resume go through start(), which notes the present progress and clock time and
 * takes the first step before it returns. step() derives the progress from those notes instead of
 * adding to the last frame, so late frames cause no drift.
 */
#include "scheduled_animation.h"

#include <algorithm>
#include <cmath>

namespace ui {

ScheduledAnimation::ScheduledAnimation(Scheduler& scheduler, std::int64_t durationMs, QEasingCurve curve)
    : m_scheduler(scheduler)
    , m_durationMs(std::max<std::int64_t>(durationMs, 0))
    , m_curve(std::move(curve))
{}

ScheduledAnimation::~ScheduledAnimation()
{
    // Dropping a handle leaves its timer armed, and the pending step holds a bare this.
    m_timer.cancel();
}

void ScheduledAnimation::forward()
{
    start(1);
}

void ScheduledAnimation::reverse()
{
    start(-1);
}

void ScheduledAnimation::stop()
{
    m_timer.cancel();
    m_paused = false;
}

void ScheduledAnimation::pause()
{
    if (!running()) {
        return;
    }
    m_timer.cancel();
    // The progress of this moment, not of the last frame: a resume goes on from exactly here.
    const double elapsed = double(m_scheduler.nowMs() - m_startMs);
    m_progress =
        std::clamp(m_startProgress + m_direction * elapsed / double(std::max<std::int64_t>(m_durationMs, 1)), 0.0, 1.0);
    m_paused = true;
}

void ScheduledAnimation::resume()
{
    if (m_paused) {
        start(m_direction);
    }
}

void ScheduledAnimation::setProgress(double progress)
{
    stop();
    m_progress = std::clamp(progress, 0.0, 1.0);
    if (m_onValue) {
        m_onValue(value());
    }
}

void ScheduledAnimation::start(int direction)
{
    m_timer.cancel();
    m_paused = false;
    m_direction = direction;
    m_startProgress = m_progress;
    m_startMs = m_scheduler.nowMs();
    step();
}

void ScheduledAnimation::step()
{
    const double target = m_direction > 0 ? 1.0 : 0.0;
    const std::int64_t elapsed = m_scheduler.nowMs() - m_startMs;
    // From 0.25 forward at 200 ms this is 150 ms. A zero duration gives 0, so the run is done at
    // once and the division below is not reached.
    const std::int64_t totalMs =
        std::llround(std::abs(target - m_startProgress) * double(m_durationMs)); // what this run takes
    const bool done = elapsed >= totalMs;
    m_progress = done ? target : m_startProgress + m_direction * double(elapsed) / double(m_durationMs);
    if (m_onValue) {
        m_onValue(value());
    }
    if (done) {
        if (m_onFinished) {
            m_onFinished();
        }
        return;
    }
    // The last wait is cut to what remains: 6 ms at 144 of 150.
    m_timer = m_scheduler.singleShot(std::min(kFrameMs, totalMs - elapsed), [this] { step(); });
}

} // namespace ui
