/*
 * Reports a tap from two facts that can come in either order: the arena is won and the pointer is
 * up. Both acceptGesture() and the up event call checkUp(), and the later of the two fires the
 * callbacks. The tap-down is sent once, from the deadline or from the win, and a cancel is
 * reported only if that tap-down went out.
 */
#include "tap_recognizer.h"

namespace ui::gestures {

TapGestureRecognizer::TapGestureRecognizer(GestureContext context)
    : PrimaryPointerGestureRecognizer(context, Options{kPressTimeoutMs, kTouchSlop, kTouchSlop})
{}

bool TapGestureRecognizer::isPointerAllowed(const PointerEvent& down) const
{
    // Buttons must match exactly, so a chord with the primary button is refused. With no callback
    // set the recognizer stays out.
    return down.buttons == kPrimaryButton && (onTapDown || onTapUp || onTap || onTapCancel);
}

void TapGestureRecognizer::addAllowedPointer(const PointerEvent& down)
{
    if (state() == RecognizerState::Ready) {
        // A finished tap still waiting for an arena that never decided.
        if (m_down && m_up) {
            reset();
        }
        m_down = down;
    }
    if (m_down) {
        PrimaryPointerGestureRecognizer::addAllowedPointer(down);
    }
}

void TapGestureRecognizer::handlePrimaryPointer(const PointerEvent& event)
{
    switch (event.phase) {
    case PointerPhase::Up:
        m_up = event;
        checkUp();
        break;
    case PointerPhase::Cancel:
        // If rejecting already leads to rejectGesture(), the cancel is sent there and the state
        // reset, so the calls below do nothing more.
        resolve(GestureDisposition::Rejected);
        cancel();
        reset();
        break;
    case PointerPhase::Move:
        if (m_down && event.buttons != m_down->buttons) {
            resolve(GestureDisposition::Rejected);
            stopTrackingPointer(event.pointer);
        }
        break;
    case PointerPhase::Down:
        break;
    }
}

void TapGestureRecognizer::didExceedDeadline()
{
    checkDown();
}

void TapGestureRecognizer::acceptGesture(int pointer)
{
    PrimaryPointerGestureRecognizer::acceptGesture(pointer);
    if (pointer == primaryPointer()) {
        // Down goes first: checkUp() may finish the tap and clear the stored events.
        checkDown();
        m_wonArenaForPrimaryPointer = true;
        checkUp();
    }
}

void TapGestureRecognizer::rejectGesture(int pointer)
{
    PrimaryPointerGestureRecognizer::rejectGesture(pointer);
    if (pointer == primaryPointer()) {
        cancel();
        reset();
    }
}

void TapGestureRecognizer::checkDown()
{
    if (m_sentTapDown || !m_down) {
        return;
    }
    m_sentTapDown = true;
    if (onTapDown) {
        onTapDown(TapDownDetails{m_down->position, m_down->localPosition, m_down->kind});
    }
}

void TapGestureRecognizer::checkUp()
{
    if (!m_wonArenaForPrimaryPointer || !m_up || !m_down) {
        return;
    }
    // The details are copied out before reset() clears the events, and the reset comes before the
    // callbacks so that they see a finished tap.
    const TapUpDetails details{m_up->position, m_up->localPosition, m_down->kind};
    reset();
    if (onTapUp) {
        onTapUp(details);
    }
    if (onTap) {
        onTap();
    }
}

void TapGestureRecognizer::cancel()
{
    if (m_sentTapDown && onTapCancel) {
        onTapCancel();
    }
}

void TapGestureRecognizer::reset()
{
    m_sentTapDown = false;
    m_wonArenaForPrimaryPointer = false;
    m_up.reset();
    m_down.reset();
}

} // namespace ui::gestures
