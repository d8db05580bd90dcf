#pragma once

// The small pill at a window edge that stands for a hidden bar and brings it back: a tap
// reveals at once, the pointer resting on it for 1 s reveals too. It breathes while animations
// are enabled: a clock ticking every 16 ms on the instance's scheduler drives its opacity (or
// the opacity sink's, which then gets every value while the pill stays opaque). With animations
// disabled it is opaque, the clock stops and the sink gets 1 once.

#include "animations_setting.h"

#include <scheduler.h>

#include <QAbstractButton>
#include <QMargins>

#include <cstdint>
#include <functional>
#include <string>

namespace ui {

// Fades in from 0 to 1 over the first second, then falls to 0.4, rests there, and from then
// on rises to 1 and falls back every 4 s, with the ease-in-out cubic (0.42, 0, 0.58, 1).
double breathingOpacity(std::int64_t elapsedMs);

struct EdgeHandleSpec
{
    // The arrow points up, else down.
    bool up = true;
    // A dot in the error colour before the arrow.
    bool badge = false;
    std::string label;
    std::function<void()> reveal;
    QMargins padding;
    std::function<void(double)> opacitySink;
};

class EdgeHandle : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kPillWidth = 56;
    static constexpr int kPillHeight = 24;
    static constexpr std::int64_t kTickMs = 16;
    static constexpr std::int64_t kRevealAfterMs = 1000;

    EdgeHandle(Scheduler& scheduler, AnimationsSetting& animations, EdgeHandleSpec spec, QWidget* parent = nullptr);
    ~EdgeHandle() override;

    // The pill's own opacity: 1 with a sink or with animations disabled.
    double opacity() const { return m_opacity; }
    bool clockRunning() const { return m_clock.active(); }
    bool animationsDisabled() const { return m_animationsDisabled; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void readAnimationsSetting();
    void tick();
    void doReveal();

    Scheduler& m_scheduler;
    AnimationsSetting& m_animations;
    EdgeHandleSpec m_spec;
    TimerHandle m_clock;
    TimerHandle m_revealTimer;
    std::int64_t m_clockStart = 0;
    bool m_animationsDisabled = false;
    double m_opacity = 0;
};

} // namespace ui
