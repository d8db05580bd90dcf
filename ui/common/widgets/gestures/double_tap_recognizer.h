#pragma once

// The standard double tap: a second down within 300 ms of the first tap's up and within 100 px of
// it, the first tap having lasted at least 40 ms; each touch may wander 18 px.

#include "gesture_details.h"
#include "gesture_recognizer.h"
#include "tap_tracker.h"

#include <functional>
#include <map>
#include <memory>

namespace ui::gestures {

class DoubleTapGestureRecognizer final : public GestureRecognizer
{
public:
    explicit DoubleTapGestureRecognizer(GestureContext context);
    ~DoubleTapGestureRecognizer() override;

    std::function<void(const TapDownDetails&)> onDoubleTapDown;
    std::function<void()> onDoubleTap;
    std::function<void()> onDoubleTapCancel;

    bool isPointerAllowed(const PointerEvent& down) const override;
    void addAllowedPointer(const PointerEvent& down) override;
    void acceptGesture(int) override {}
    void rejectGesture(int pointer) override;
    void dispose() override { reset(); }

private:
    void trackTap(const PointerEvent& down);
    void handleEvent(const PointerEvent& event);
    void registerFirstTap(const std::shared_ptr<TapTracker>& tracker);
    void registerSecondTap(const std::shared_ptr<TapTracker>& tracker);
    void reject(const std::shared_ptr<TapTracker>& tracker);
    void reset();
    void clearTrackers();
    void freeze(const std::shared_ptr<TapTracker>& tracker);
    void checkCancel();

    TimerHandle m_doubleTapTimer;
    std::shared_ptr<TapTracker> m_firstTap;
    std::map<int, std::shared_ptr<TapTracker>> m_trackers;
};

} // namespace ui::gestures
