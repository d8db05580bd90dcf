#pragma once

// Sorts a continuous gesture by its finger count into a one-finger pan, a two-finger pinch or a
// three-finger vertical drag. Switching back to fewer fingers waits for 200 ms without updates,
// since fingers rarely lift together; until then the updates go to the gesture in progress.

#include "gesture_details.h"
#include "scale_recognizer.h"

#include <functional>

namespace ui::gestures {

enum class GestureState
{
    none,
    oneFingerPan,
    twoFingerScale,
    threeFingerVerticalDrag,
};

constexpr std::int64_t kGestureDebounceMs = 200;

class CustomTouchGestureRecognizer final : public ScaleGestureRecognizer
{
public:
    explicit CustomTouchGestureRecognizer(GestureContext context);
    ~CustomTouchGestureRecognizer() override;

    std::function<void(const DragStartDetails&)> onOneFingerPanStart;
    std::function<void(const DragUpdateDetails&)> onOneFingerPanUpdate;
    std::function<void(const DragEndDetails&)> onOneFingerPanEnd;
    std::function<void()> onOneFingerPanCancel;
    std::function<void(const ScaleStartDetails&)> onTwoFingerScaleStart;
    std::function<void(const ScaleUpdateDetails&)> onTwoFingerScaleUpdate;
    std::function<void(const ScaleEndDetails&)> onTwoFingerScaleEnd;
    std::function<void(const DragUpdateDetails&)> onThreeFingerVerticalDragUpdate;

    void rejectGesture(int pointer) override;

    GestureState gestureState() const { return m_state; }

private:
    void handleUpdate(const ScaleUpdateDetails& details);
    void handleEnd(const ScaleEndDetails& details);
    void startOneFingerPan(const ScaleUpdateDetails& details);
    void startTwoFingerScale(const ScaleUpdateDetails& details);

    GestureState m_state = GestureState::none;
    TimerHandle m_debounceTimer;
};

} // namespace ui::gestures
