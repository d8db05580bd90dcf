#pragma once

// A value from 0 to 1 over a duration, shaped by an easing curve and stepped on the instance's
// scheduler (virtual time in tests): the rotations and fades of the shared views.

#include "scheduler.h"

#include <QEasingCurve>

#include <cstdint>
#include <functional>

namespace ui {

class ScheduledAnimation
{
public:
    static constexpr std::int64_t kFrameMs = 16;

    ScheduledAnimation(Scheduler& scheduler, std::int64_t durationMs, QEasingCurve curve = QEasingCurve::Linear);
    ScheduledAnimation(const ScheduledAnimation&) = delete;
    ScheduledAnimation& operator=(const ScheduledAnimation&) = delete;
    // Stops: no callback runs after destruction.
    ~ScheduledAnimation();

    // Called with the eased value after every step.
    void onValue(std::function<void(double)> callback) { m_onValue = std::move(callback); }
    // Called when a run reaches its end (1 going forward, 0 in reverse).
    void onFinished(std::function<void()> callback) { m_onFinished = std::move(callback); }

    // Runs from the current progress towards 1 (forward) or 0 (reverse), at the full duration's pace.
    void forward();
    void reverse();
    void stop();
    // Holds a running run where it is now; resume goes on from there in the same direction. A
    // pause of an animation that is not running does nothing, and neither does its resume.
    void pause();
    void resume();
    // Jumps to a progress, without running.
    void setProgress(double progress);

    double progress() const { return m_progress; }
    double value() const { return m_curve.valueForProgress(m_progress); }
    bool running() const { return m_timer.active(); }
    bool paused() const { return m_paused; }

private:
    void start(int direction);
    void step();

    Scheduler& m_scheduler;
    std::int64_t m_durationMs;
    QEasingCurve m_curve;
    std::function<void(double)> m_onValue;
    std::function<void()> m_onFinished;
    double m_progress = 0;
    double m_startProgress = 0;
    std::int64_t m_startMs = 0;
    int m_direction = 1;
    bool m_paused = false;
    TimerHandle m_timer;
};

} // namespace ui
