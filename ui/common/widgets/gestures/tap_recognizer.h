#pragma once

// The standard tap: tap-down once the press has lasted 100 ms, or earlier when the tap wins its
// arena; tap-up and tap when it has won and the pointer is up. Moving past the touch slop or
// changing buttons rejects it.

#include "gesture_details.h"
#include "gesture_recognizer.h"

#include <functional>

namespace ui::gestures {

constexpr std::int64_t kPressTimeoutMs = 100;

class TapGestureRecognizer final : public PrimaryPointerGestureRecognizer
{
public:
    explicit TapGestureRecognizer(GestureContext context);

    std::function<void(const TapDownDetails&)> onTapDown;
    std::function<void(const TapUpDetails&)> onTapUp;
    std::function<void()> onTap;
    std::function<void()> onTapCancel;

    bool isPointerAllowed(const PointerEvent& down) const override;
    void addAllowedPointer(const PointerEvent& down) override;
    void acceptGesture(int pointer) override;
    void rejectGesture(int pointer) override;

private:
    void handlePrimaryPointer(const PointerEvent& event) override;
    void didExceedDeadline() override;
    void checkDown();
    void checkUp();
    void cancel();
    void reset();

    std::optional<PointerEvent> m_down;
    std::optional<PointerEvent> m_up;
    bool m_sentTapDown = false;
    bool m_wonArenaForPrimaryPointer = false;
};

} // namespace ui::gestures
