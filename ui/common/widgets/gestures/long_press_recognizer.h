#pragma once

// The standard long press: long-press-down at once, the long press itself once the pointer has
// stayed within the touch slop for 500 ms (it then claims the pointer), then moves and the up.

#include "gesture_details.h"
#include "gesture_recognizer.h"

#include <functional>

namespace ui::gestures {

constexpr std::int64_t kLongPressTimeoutMs = 500;

class LongPressGestureRecognizer final : public PrimaryPointerGestureRecognizer
{
public:
    explicit LongPressGestureRecognizer(GestureContext context);

    std::function<void(const LongPressDownDetails&)> onLongPressDown;
    std::function<void()> onLongPress;
    std::function<void(const LongPressMoveUpdateDetails&)> onLongPressMoveUpdate;
    std::function<void()> onLongPressUp;
    std::function<void()> onLongPressCancel;

    bool isPointerAllowed(const PointerEvent& down) const override;
    // It claims the pointer itself at the deadline; a sweep gives it nothing to do.
    void acceptGesture(int) override {}
    void rejectGesture(int pointer) override;

private:
    void handlePrimaryPointer(const PointerEvent& event) override;
    void didExceedDeadline() override;
    void reset();

    bool m_accepted = false;
    bool m_sentDown = false;
    int m_initialButtons = 0;
};

} // namespace ui::gestures
