#pragma once

// A tap followed by a second touch that is held for 300 ms or dragged past the touch slop: the
// recognizer claims the second touch (and what is left of the first), so that neither becomes a
// tap or a pan.

#include "gesture_details.h"
#include "gesture_recognizer.h"
#include "tap_tracker.h"

#include <functional>
#include <map>
#include <memory>

namespace ui::gestures {

class HoldTapMoveGestureRecognizer final : public GestureRecognizer
{
public:
    explicit HoldTapMoveGestureRecognizer(GestureContext context);
    ~HoldTapMoveGestureRecognizer() override;

    std::function<void(const DragStartDetails&)> onHoldDragStart;
    std::function<void(const DragUpdateDetails&)> onHoldDragUpdate;
    std::function<void(const DragEndDetails&)> onHoldDragEnd;

    bool isPointerAllowed(const PointerEvent& down) const override;
    void addAllowedPointer(const PointerEvent& down) override;
    void acceptGesture(int) override {}
    void rejectGesture(int pointer) override;
    void dispose() override { reset(); }

    bool started() const { return m_started; }

private:
    void handleEvent(const PointerEvent& event);
    void resolveHold();
    void reject(const std::shared_ptr<TapTracker>& tracker);
    void reset();

    bool m_started = false;
    TimerHandle m_firstTapUpTimer;
    TimerHandle m_secondTapDownTimer;
    std::shared_ptr<TapTracker> m_firstTap;
    std::shared_ptr<TapTracker> m_secondTap;
    std::optional<PointerEvent> m_lastPointerDown;
    std::map<int, std::shared_ptr<TapTracker>> m_trackers;
};

} // namespace ui::gestures
