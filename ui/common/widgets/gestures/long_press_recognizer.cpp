/*
 * Turns the primary pointer's events into long-press callbacks: the down at once, the press at the
 * deadline, then moves and the up. The base class supplies the timer, slop check and state;
 * m_accepted separates a move or up after the press from one before it.
 */
#include "long_press_recognizer.h"

namespace ui::gestures {

// With no post-accept slop, the pointer may move any distance once the press is accepted.
LongPressGestureRecognizer::LongPressGestureRecognizer(GestureContext context)
    : PrimaryPointerGestureRecognizer(context, Options{kLongPressTimeoutMs, kTouchSlop, std::nullopt})
{}

bool LongPressGestureRecognizer::isPointerAllowed(const PointerEvent& down) const
{
    return down.buttons == kPrimaryButton &&
           (onLongPressDown || onLongPress || onLongPressMoveUpdate || onLongPressUp || onLongPressCancel);
}

void LongPressGestureRecognizer::handlePrimaryPointer(const PointerEvent& event)
{
    switch (event.phase) {
    case PointerPhase::Down:
        m_initialButtons = event.buttons;
        m_sentDown = true;
        if (onLongPressDown) {
            onLongPressDown(LongPressDownDetails{event.position, event.localPosition, event.kind});
        }
        break;
    case PointerPhase::Move:
        if (event.buttons != m_initialButtons && !m_accepted) {
            resolve(GestureDisposition::Rejected);
            stopTrackingPointer(event.pointer);
        } else if (m_accepted && onLongPressMoveUpdate) {
            onLongPressMoveUpdate(LongPressMoveUpdateDetails{event.position, event.localPosition});
        }
        break;
    case PointerPhase::Up: {
        const bool accepted = m_accepted;
        // Cleared before resolving, so the rejection finds m_sentDown false and an early lift
        // reports no cancel.
        reset();
        if (!accepted) {
            // Lifted before the deadline.
            resolve(GestureDisposition::Rejected);
        } else if (onLongPressUp) {
            onLongPressUp();
        }
        break;
    }
    case PointerPhase::Cancel:
        if (m_sentDown && onLongPressCancel) {
            onLongPressCancel();
        }
        reset();
        break;
    }
}

void LongPressGestureRecognizer::didExceedDeadline()
{
    resolve(GestureDisposition::Accepted);
    m_accepted = true;
    if (auto pointer = primaryPointer()) {
        // acceptGesture is overridden to do nothing, so the base version is called by name;
        // otherwise the 18 px pre-accept slop would still reject a later move.
        PrimaryPointerGestureRecognizer::acceptGesture(*pointer);
    }
    if (onLongPress) {
        onLongPress();
    }
}

void LongPressGestureRecognizer::rejectGesture(int pointer)
{
    // Read first, as the base call turns Possible into Defunct.
    const bool wasPossible = state() == RecognizerState::Possible && pointer == primaryPointer();
    PrimaryPointerGestureRecognizer::rejectGesture(pointer);
    if (wasPossible && !m_accepted) {
        if (m_sentDown && onLongPressCancel) {
            onLongPressCancel();
        }
        reset();
    }
}

void LongPressGestureRecognizer::reset()
{
    m_accepted = false;
    m_sentDown = false;
}

} // namespace ui::gestures
