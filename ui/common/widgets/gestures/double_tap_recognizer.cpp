/*
 * Follows a touch from down to up twice and claims both pointers' arenas when the second lifts.
 * m_trackers holds the touches still down, m_firstTap the finished first one, whose presence
 * decides how a down, an up or a rejection is read. While the first tap waits, its arena is held;
 * the timer, a failed second touch or a loss in the arena leads to reset(), which gives that arena
 * up.
 */
#include "double_tap_recognizer.h"

namespace ui::gestures {

DoubleTapGestureRecognizer::DoubleTapGestureRecognizer(GestureContext context)
    : GestureRecognizer(context)
{}

DoubleTapGestureRecognizer::~DoubleTapGestureRecognizer()
{
    m_doubleTapTimer.cancel();
}

bool DoubleTapGestureRecognizer::isPointerAllowed(const PointerEvent& down) const
{
    if (!m_firstTap && (down.buttons != kPrimaryButton || !(onDoubleTapDown || onDoubleTap || onDoubleTapCancel))) {
        return false;
    }
    return GestureRecognizer::isPointerAllowed(down);
}

void DoubleTapGestureRecognizer::addAllowedPointer(const PointerEvent& down)
{
    if (m_firstTap) {
        if (!m_firstTap->isWithinGlobalTolerance(down, kDoubleTapSlop)) {
            return; // a second touch elsewhere is none of this tap's business
        }
        if (!m_firstTap->hasElapsedMinTime() || !m_firstTap->hasSameButton(down)) {
            // Touch screens report one touch as two when it bounces; start over from this one.
            reset();
            // Tracked only after the reset, which would reject it along with the other trackers.
            trackTap(down);
            return;
        }
        if (onDoubleTapDown) {
            onDoubleTapDown(TapDownDetails{down.position, down.localPosition, down.kind});
        }
    }
    trackTap(down);
}

void DoubleTapGestureRecognizer::trackTap(const PointerEvent& down)
{
    // The timer limits the gap between up and next down, not the second touch: up at 0, down at
    // 250 and up at 400 ms still make a double tap.
    m_doubleTapTimer.cancel();
    auto tracker = std::make_shared<TapTracker>(down, m_context.arena.add(down.pointer, this), m_context.scheduler);
    m_trackers[down.pointer] = tracker;
    tracker->startTrackingPointer(
        m_context.router, this, [this](const PointerEvent& event) { handleEvent(event); }, down.transform);
}

void DoubleTapGestureRecognizer::handleEvent(const PointerEvent& event)
{
    auto it = m_trackers.find(event.pointer);
    if (it == m_trackers.end()) {
        return;
    }
    auto tracker = it->second;
    switch (event.phase) {
    case PointerPhase::Up:
        if (!m_firstTap) {
            registerFirstTap(tracker);
        } else {
            registerSecondTap(tracker);
        }
        break;
    case PointerPhase::Move:
        if (!tracker->isWithinGlobalTolerance(event, kTouchSlop)) {
            reject(tracker);
        }
        break;
    case PointerPhase::Cancel:
        reject(tracker);
        break;
    case PointerPhase::Down:
        break;
    }
}

void DoubleTapGestureRecognizer::registerFirstTap(const std::shared_ptr<TapTracker>& tracker)
{
    m_doubleTapTimer = m_context.scheduler.singleShot(kDoubleTapTimeoutMs, [this] { reset(); });
    // Must be in place before the sweep for this up, which would otherwise hand the arena to its
    // first member.
    m_context.arena.hold(tracker->pointer(), this);
    freeze(tracker);
    m_trackers.erase(tracker->pointer());
    clearTrackers();
    // Set last: with it in place, clearTrackers() would have reject() announce a cancel and reset
    // the tap just registered.
    m_firstTap = tracker;
}

void DoubleTapGestureRecognizer::registerSecondTap(const std::shared_ptr<TapTracker>& tracker)
{
    auto first = m_firstTap;
    first->entry().resolve(GestureDisposition::Accepted);
    tracker->entry().resolve(GestureDisposition::Accepted);
    freeze(tracker);
    // Erased before reset(), which takes a remaining tracker for a broken second touch and would
    // announce a cancel.
    m_trackers.erase(tracker->pointer());
    if (onDoubleTap) {
        onDoubleTap();
    }
    reset();
}

void DoubleTapGestureRecognizer::reject(const std::shared_ptr<TapTracker>& tracker)
{
    m_trackers.erase(tracker->pointer());
    tracker->entry().resolve(GestureDisposition::Rejected);
    freeze(tracker);
    if (m_firstTap) {
        if (tracker == m_firstTap) {
            reset();
        } else {
            // The tracker is already erased, so a reset() that follows finds the map empty and
            // does not announce the cancel again.
            checkCancel();
            if (m_trackers.empty()) {
                reset();
            }
        }
    }
}

void DoubleTapGestureRecognizer::rejectGesture(int pointer)
{
    auto it = m_trackers.find(pointer);
    std::shared_ptr<TapTracker> tracker = it != m_trackers.end() ? it->second : nullptr;
    // The first tap is no longer in m_trackers, yet another member can still win its held arena.
    if (!tracker && m_firstTap && m_firstTap->pointer() == pointer) {
        tracker = m_firstTap;
    }
    if (tracker) {
        reject(tracker);
    }
}

void DoubleTapGestureRecognizer::reset()
{
    m_doubleTapTimer.cancel();
    if (m_firstTap) {
        if (!m_trackers.empty()) {
            checkCancel();
        }
        // Moved out first, so that reject() and the arena's call back into rejectGesture() find no
        // first tap and do not reset again. Leaving the arena drops the hold and lets a sweep that
        // came meanwhile happen.
        auto tracker = std::move(m_firstTap);
        m_firstTap.reset();
        reject(tracker);
        m_context.arena.release(tracker->pointer(), this);
    }
    clearTrackers();
}

void DoubleTapGestureRecognizer::clearTrackers()
{
    while (!m_trackers.empty()) {
        const auto tracker = m_trackers.begin()->second;
        reject(tracker);
    }
}

void DoubleTapGestureRecognizer::freeze(const std::shared_ptr<TapTracker>& tracker)
{
    tracker->stopTrackingPointer(m_context.router, this);
}

void DoubleTapGestureRecognizer::checkCancel()
{
    if (onDoubleTapCancel) {
        onDoubleTapCancel();
    }
}

} // namespace ui::gestures
