#pragma once

// Two fingers tapping together: reported 300 ms after the first finger touched, and only when
// exactly two fingers have lifted by then without wandering past the touch slop.

#include "gesture_details.h"
#include "gesture_recognizer.h"
#include "tap_tracker.h"

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace ui::gestures {

class DoubleFingerTapGestureRecognizer final : public GestureRecognizer
{
public:
    explicit DoubleFingerTapGestureRecognizer(GestureContext context);
    ~DoubleFingerTapGestureRecognizer() override;

    std::function<void(const TapDownDetails&)> onDoubleFingerTapDown;
    std::function<void(const TapDownDetails&)> onDoubleFingerTap;

    bool isPointerAllowed(const PointerEvent& down) const override;
    void addAllowedPointer(const PointerEvent& down) override;
    void acceptGesture(int) override {}
    void rejectGesture(int pointer) override;
    void dispose() override { reset(); }

private:
    void handleEvent(const PointerEvent& event);
    void timeout();
    void reject(const std::shared_ptr<TapTracker>& tracker);
    void reset();

    TimerHandle m_firstTapDownTimer;
    std::optional<PointerEvent> m_firstPointerDown;
    bool m_started = false;
    std::set<int> m_lifted;
    std::map<int, std::shared_ptr<TapTracker>> m_trackers;
};

} // namespace ui::gestures
