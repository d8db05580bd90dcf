/*
 * Recognizes a tap followed by a second touch that is held or dragged. A down is tracked and
 * entered in its arena; its up makes it the first tap, whose arena is held while a second down is
 * awaited. That second down starts a timer, and either the timer or a move past the slop calls
 * resolveHold, which claims the touch and reports the start. Failure goes through reject and
 * reset, which call each other until no tracker is left.
 */
#include "hold_tap_move_recognizer.h"

#include <ui_log.h>

#include <exception>
#include <string>

namespace ui::gestures {

HoldTapMoveGestureRecognizer::HoldTapMoveGestureRecognizer(GestureContext context)
    : GestureRecognizer(context)
{}

HoldTapMoveGestureRecognizer::~HoldTapMoveGestureRecognizer()
{
    m_firstTapUpTimer.cancel();
    m_secondTapDownTimer.cancel();
}

bool HoldTapMoveGestureRecognizer::isPointerAllowed(const PointerEvent& down) const
{
    // With a first tap waiting, any button passes here; addAllowedPointer then compares it with
    // the first tap's.
    if (!m_firstTap && (down.buttons != kPrimaryButton || !(onHoldDragStart || onHoldDragUpdate || onHoldDragEnd))) {
        return false;
    }
    return GestureRecognizer::isPointerAllowed(down);
}

void HoldTapMoveGestureRecognizer::addAllowedPointer(const PointerEvent& down)
{
    if (m_firstTap) {
        // A down outside the tolerance is ignored, and the first tap goes on waiting under its
        // timer.
        if (!m_firstTap->isWithinGlobalTolerance(down, kDoubleTapSlop)) {
            return;
        }
        // Too soon or with another button, the old tap is dropped and this down starts over as a
        // possible first tap.
        if (!m_firstTap->hasElapsedMinTime() || !m_firstTap->hasSameButton(down)) {
            reset();
        }
    }
    m_firstTapUpTimer.cancel();
    m_secondTapDownTimer.cancel();
    auto tracker = std::make_shared<TapTracker>(down, m_context.arena.add(down.pointer, this), m_context.scheduler);
    m_trackers[down.pointer] = tracker;
    m_lastPointerDown = down;
    // The host routes this same down next, so handleEvent is where it can become the second tap.
    tracker->startTrackingPointer(
        m_context.router, this, [this](const PointerEvent& event) { handleEvent(event); }, down.transform);
}

void HoldTapMoveGestureRecognizer::handleEvent(const PointerEvent& event)
{
    auto it = m_trackers.find(event.pointer);
    if (it == m_trackers.end()) {
        return;
    }
    auto tracker = it->second;
    switch (event.phase) {
    case PointerPhase::Down:
        if (m_firstTap && !m_secondTap) {
            m_secondTap = tracker;
            m_firstTapUpTimer.cancel();
            auto first = std::move(m_firstTap);
            m_firstTap.reset();
            first->stopTrackingPointer(m_context.router, this);
            // The first tap's arena was held only until a second touch came; it must not stay
            // held once forgotten.
            m_context.arena.release(first->pointer(), this);
            m_secondTapDownTimer = m_context.scheduler.singleShot(kDoubleTapTimeoutMs, [this] { resolveHold(); });
            m_context.arena.hold(event.pointer, this);
        }
        break;
    case PointerPhase::Up:
        if (!m_firstTap && !m_secondTap) {
            m_firstTap = tracker;
            m_firstTapUpTimer = m_context.scheduler.singleShot(kDoubleTapTimeoutMs, [this] { reset(); });
            // Held while the up is still being routed, before the host sweeps this arena.
            m_context.arena.hold(event.pointer, this);
            tracker->stopTrackingPointer(m_context.router, this);
            m_trackers.erase(event.pointer);
        } else if (m_firstTap && !m_secondTap) {
            // For example, fingers 1 and 2 are down together and 1 lifts as the first tap; when 2
            // lifts, both are rejected.
            reject(tracker);
        } else if (m_secondTap && m_secondTap->pointer() == event.pointer) {
            if (onHoldDragEnd) {
                onHoldDragEnd(DragEndDetails{});
            }
            // A second touch lifted before it was claimed: no drag start may follow it.
            const bool claimed = m_started;
            m_secondTap.reset();
            m_started = false;
            m_secondTapDownTimer.cancel();
            if (!claimed) {
                m_context.arena.release(event.pointer, this);
                reject(tracker);
            }
        }
        break;
    case PointerPhase::Move:
        // Applies after the claim too, so a drag that comes back inside the slop sends no updates
        // there.
        if (tracker->isWithinGlobalTolerance(event, kTouchSlop)) {
            break;
        }
        if (m_secondTap && m_secondTap->pointer() == event.pointer) {
            if (!m_started) {
                // The first move past the slop claims the touch without waiting for the timer,
                // then also sends an update.
                resolveHold();
            }
            if (onHoldDragUpdate) {
                onHoldDragUpdate(DragUpdateDetails{event.delta, event.position, event.localPosition});
            }
        } else if (m_firstTap && m_firstTap->pointer() == event.pointer) {
            reject(tracker);
        }
        break;
    case PointerPhase::Cancel:
        reject(tracker);
        break;
    }
}

void HoldTapMoveGestureRecognizer::resolveHold()
{
    m_secondTapDownTimer.cancel();
    if (m_firstTap) {
        m_firstTap->entry().resolve(GestureDisposition::Accepted);
    }
    if (m_secondTap) {
        m_secondTap->entry().resolve(GestureDisposition::Accepted);
    }
    m_started = true;
    if (onHoldDragStart) {
        // The start carries (0, 0) for both positions; the updates carry the event's.
        onHoldDragStart(DragStartDetails{
            {}, QPointF(0, 0), m_lastPointerDown ? m_lastPointerDown->kind : PointerDeviceKind::Touch});
    }
}

void HoldTapMoveGestureRecognizer::reject(const std::shared_ptr<TapTracker>& tracker)
{
    try {
        m_started = false;
        // Erased before resolving, so a nested rejectGesture for this pointer no longer finds it
        // in the map, and reset's loop advances even if a later call here throws and is logged.
        m_trackers.erase(tracker->pointer());
        tracker->entry().resolve(GestureDisposition::Rejected);
        tracker->stopTrackingPointer(m_context.router, this);
        reset();
    } catch (const std::exception& error) {
        log::error("gestures", std::string("Failed to _reject: ") + error.what());
    }
}

void HoldTapMoveGestureRecognizer::rejectGesture(int pointer)
{
    std::shared_ptr<TapTracker> tracker;
    if (auto it = m_trackers.find(pointer); it != m_trackers.end()) {
        tracker = it->second;
    } else if (m_firstTap && m_firstTap->pointer() == pointer) {
        // A lifted first tap has already left m_trackers, so it is matched separately.
        tracker = m_firstTap;
    }
    if (tracker) {
        reject(tracker);
    }
}

void HoldTapMoveGestureRecognizer::reset()
{
    m_started = false;
    m_firstTapUpTimer.cancel();
    m_secondTapDownTimer.cancel();
    if (m_firstTap) {
        // Taken out of the member before reject, which calls reset again and would otherwise find
        // the same tap.
        auto first = std::move(m_firstTap);
        m_firstTap.reset();
        reject(first);
        m_context.arena.release(first->pointer(), this);
    }
    m_secondTap.reset();
    while (!m_trackers.empty()) {
        // Copied, not referenced, because reject erases the map element; its nested reset may also
        // empty the rest of the map.
        const auto tracker = m_trackers.begin()->second;
        reject(tracker);
    }
}

} // namespace ui::gestures
