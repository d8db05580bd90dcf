#pragma once

// The base scale recognizer: follows every finger of a continuous gesture and reports its focal
// point (the fingers' centre), the focal point's movement, the finger count and the scale of the
// finger span against its value when the current set of fingers began (1 again at each change of
// count). It claims the gesture once the focal point moves 36 px or the span changes 18 px, and
// ends when the last finger lifts, with the focal point's velocity.

#include "gesture_details.h"
#include "gesture_recognizer.h"

#include <deque>
#include <functional>
#include <map>

namespace ui::gestures {

constexpr double kPanSlop = 2 * kTouchSlop;
constexpr double kScaleSlop = kTouchSlop;

class ScaleGestureRecognizer : public OneSequenceGestureRecognizer
{
public:
    explicit ScaleGestureRecognizer(GestureContext context);

    std::function<void(const ScaleStartDetails&)> onStart;
    std::function<void(const ScaleUpdateDetails&)> onUpdate;
    std::function<void(const ScaleEndDetails&)> onEnd;

    void addAllowedPointer(const PointerEvent& down) override;
    void acceptGesture(int pointer) override;
    void rejectGesture(int pointer) override;
    void dispose() override;

    bool started() const { return m_state == State::Started; }

private:
    enum class State
    {
        Ready,
        Possible,
        Started,
    };
    struct Sample
    {
        std::int64_t timeMs;
        QPointF focalPoint;
    };

    void handleEvent(const PointerEvent& event) override;
    void didStopTrackingLastPointer(int pointer) override;
    void updateFocalAndSpan();
    void reconfigure();
    void advance();
    void start();
    QPointF velocity() const;

    State m_state = State::Ready;
    bool m_rejecting = false;
    // Global and local position of each finger down.
    std::map<int, std::pair<QPointF, QPointF>> m_pointers;
    QPointF m_focalPoint;
    QPointF m_localFocalPoint;
    QPointF m_lastFocalPoint;
    QPointF m_initialFocalPoint;
    double m_span = 0;
    double m_initialSpan = 0;
    std::deque<Sample> m_samples;
};

} // namespace ui::gestures
