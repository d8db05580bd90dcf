/*
 * Turns the base recognizer's update and end callbacks into separate pan, pinch and three-finger
 * streams. An update may first change m_state and then goes to the callback of whatever state
 * holds, so a gesture that starts at once gets its start and its first update from the same event.
 * One timer serves both the delayed switches and the return to none after an end, so no more than
 * one change of state is pending.
 */
#include "custom_touch_recognizer.h"

#include <ui_log.h>

namespace ui::gestures {

namespace {

DragStartDetails dragStart(const ScaleUpdateDetails& details)
{
    return DragStartDetails{details.focalPoint, details.localFocalPoint, std::nullopt};
}

DragUpdateDetails dragUpdate(const ScaleUpdateDetails& details)
{
    return DragUpdateDetails{details.focalPointDelta, details.focalPoint, details.localFocalPoint};
}

} // namespace

CustomTouchGestureRecognizer::CustomTouchGestureRecognizer(GestureContext context)
    : ScaleGestureRecognizer(context)
{
    log::debug("gestures", "CustomTouchGestureRecognizer init");
    // The base class's callbacks are taken over here; assigning onUpdate or onEnd from outside
    // would cut the sorting off.
    onUpdate = [this](const ScaleUpdateDetails& details) { handleUpdate(details); };
    onEnd = [this](const ScaleEndDetails& details) { handleEnd(details); };
}

CustomTouchGestureRecognizer::~CustomTouchGestureRecognizer()
{
    // The pending callback captures this and must not fire after destruction.
    m_debounceTimer.cancel();
}

void CustomTouchGestureRecognizer::handleUpdate(const ScaleUpdateDetails& details)
{
    // An update restarts the wait. In a pinch, one-finger updates at 0 and 150 ms arm the timer
    // twice, and only the second runs out, at 350 ms.
    m_debounceTimer.cancel();
    if (details.pointerCount == 1 && m_state != GestureState::oneFingerPan) {
        startOneFingerPan(details);
    } else if (details.pointerCount == 2 && m_state != GestureState::twoFingerScale) {
        startTwoFingerScale(details);
    } else if (details.pointerCount == 3 && m_state != GestureState::threeFingerVerticalDrag) {
        // Three fingers take over at once and have no start callback. Counts above 3 match no
        // branch and leave the state as it is.
        m_state = GestureState::threeFingerVerticalDrag;
        log::debug("gestures", "start threeFingerScale");
    }
    switch (m_state) {
    case GestureState::oneFingerPan:
        if (onOneFingerPanUpdate) {
            onOneFingerPanUpdate(dragUpdate(details));
        }
        break;
    case GestureState::twoFingerScale:
        if (onTwoFingerScaleUpdate) {
            onTwoFingerScaleUpdate(details);
        }
        break;
    case GestureState::threeFingerVerticalDrag:
        if (onThreeFingerVerticalDragUpdate) {
            onThreeFingerVerticalDragUpdate(dragUpdate(details));
        }
        break;
    case GestureState::none:
        break;
    }
}

void CustomTouchGestureRecognizer::startOneFingerPan(const ScaleUpdateDetails& details)
{
    if (m_state == GestureState::none) {
        m_state = GestureState::oneFingerPan;
        if (onOneFingerPanStart) {
            onOneFingerPanStart(dragStart(details));
        }
        log::debug("gestures", "start oneFingerPan");
        return;
    }
    // details is copied because the timer fires after this call has returned; the start reports
    // the position of the last update before the pause.
    m_debounceTimer = m_context.scheduler.singleShot(kGestureDebounceMs, [this, details] {
        m_state = GestureState::oneFingerPan;
        if (onOneFingerPanStart) {
            onOneFingerPanStart(dragStart(details));
        }
        log::debug("gestures", "debounce start oneFingerPan");
    });
}

void CustomTouchGestureRecognizer::startTwoFingerScale(const ScaleUpdateDetails& details)
{
    auto start = [this, details] {
        m_state = GestureState::twoFingerScale;
        if (onTwoFingerScaleStart) {
            onTwoFingerScaleStart(ScaleStartDetails{details.focalPoint, details.localFocalPoint, details.pointerCount});
        }
    };
    // Only the step down from three fingers waits; from none or a pan the pinch starts at once.
    if (m_state == GestureState::threeFingerVerticalDrag) {
        m_debounceTimer = m_context.scheduler.singleShot(kGestureDebounceMs, [start] {
            start();
            log::debug("gestures", "debounce start twoFingerScale");
        });
        return;
    }
    start();
    log::debug("gestures", "start twoFingerScale");
}

void CustomTouchGestureRecognizer::handleEnd(const ScaleEndDetails& details)
{
    log::debug("gestures", "ScaleGestureRecognizer onEnd");
    m_debounceTimer.cancel();
    switch (m_state) {
    case GestureState::twoFingerScale:
        log::debug("gestures", "TwoFingerState.scale onEnd");
        if (onTwoFingerScaleEnd) {
            onTwoFingerScaleEnd(details);
        }
        break;
    case GestureState::oneFingerPan:
        log::debug("gestures", "OneFingerState.pan onEnd");
        if (onOneFingerPanEnd) {
            onOneFingerPanEnd(DragEndDetails{details.velocity});
        }
        break;
    case GestureState::threeFingerVerticalDrag:
        log::debug("gestures", "ThreeFingerState.vertical onEnd");
        break;
    case GestureState::none:
        break;
    }
    // The old state stays for 200 ms, so a lone finger moving within that time after a pinch goes
    // through the debounce instead of starting a pan at once.
    m_debounceTimer = m_context.scheduler.singleShot(kGestureDebounceMs, [this] { m_state = GestureState::none; });
}

void CustomTouchGestureRecognizer::rejectGesture(int pointer)
{
    ScaleGestureRecognizer::rejectGesture(pointer);
    m_debounceTimer.cancel();
    const auto state = m_state;
    // Cleared before the callback, so a receiver that asks gestureState() sees none.
    m_state = GestureState::none;
    if (state == GestureState::oneFingerPan && onOneFingerPanCancel) {
        onOneFingerPanCancel();
    }
}

} // namespace ui::gestures
