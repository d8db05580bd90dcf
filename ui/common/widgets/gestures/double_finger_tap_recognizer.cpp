/*
 * Counts the fingers that touch and lift inside one window opened by the first down, and decides
 * when its timer fires. Each finger gets a tracker and a hold on its own arena, which keeps that
 * arena undecided past the lift; timeout() then accepts the tracked pointers or leaves it to
 * reset() to reject them. m_trackers lists the fingers still in the running, m_lifted those that
 * came up.
 */
#include "double_finger_tap_recognizer.h"

#include <ui_log.h>

namespace ui::gestures {

DoubleFingerTapGestureRecognizer::DoubleFingerTapGestureRecognizer(GestureContext context)
    : GestureRecognizer(context)
{}

DoubleFingerTapGestureRecognizer::~DoubleFingerTapGestureRecognizer()
{
    m_firstTapDownTimer.cancel();
}

bool DoubleFingerTapGestureRecognizer::isPointerAllowed(const PointerEvent& down) const
{
    // Without a listener the pointer is refused, so this recognizer does not hold up the others in
    // its arena.
    return down.buttons == kPrimaryButton && (onDoubleFingerTapDown || onDoubleFingerTap) &&
           GestureRecognizer::isPointerAllowed(down);
}

void DoubleFingerTapGestureRecognizer::addAllowedPointer(const PointerEvent& down)
{
    log::debug("gestures", "addAllowedPointer");
    if (!m_started) {
        m_started = true;
        m_firstPointerDown = down;
        if (!m_firstTapDownTimer.active()) {
            m_firstTapDownTimer = m_context.scheduler.singleShot(kDoubleTapTimeoutMs, [this] { timeout(); });
        }
    } else if (onDoubleFingerTapDown) {
        onDoubleFingerTapDown(TapDownDetails{down.position, down.localPosition, down.kind});
    }
    auto tracker = std::make_shared<TapTracker>(down, m_context.arena.add(down.pointer, this), m_context.scheduler);
    m_trackers[down.pointer] = tracker;
    tracker->startTrackingPointer(
        m_context.router, this, [this](const PointerEvent& event) { handleEvent(event); }, down.transform);
    // The hold needs the arena that add() opened above; a sweep at the lift is then put off until
    // this member accepts or leaves.
    m_context.arena.hold(down.pointer, this);
}

void DoubleFingerTapGestureRecognizer::handleEvent(const PointerEvent& event)
{
    auto it = m_trackers.find(event.pointer);
    if (it == m_trackers.end()) {
        return;
    }
    if (event.phase == PointerPhase::Up) {
        log::debug("gestures", "PointerUpEvent");
        m_lifted.insert(event.pointer);
    } else if ((event.phase == PointerPhase::Move && !it->second->isWithinGlobalTolerance(event, kTouchSlop)) ||
               event.phase == PointerPhase::Cancel) {
        // Copied because reject() erases the map entry that it->second lives in.
        const auto tracker = it->second;
        reject(tracker);
    }
}

void DoubleFingerTapGestureRecognizer::timeout()
{
    if (m_lifted.size() == 2) {
        if (onDoubleFingerTap) {
            // Only the kind comes from a real touch; the positions are fixed blanks.
            const auto kind = m_firstPointerDown ? std::optional(m_firstPointerDown->kind) : std::nullopt;
            onDoubleFingerTap(TapDownDetails{{}, QPointF(0, 0), kind});
        }
        const auto trackers = m_trackers;
        for (const auto& [pointer, tracker] : trackers) {
            tracker->entry().resolve(GestureDisposition::Accepted);
        }
    }
    // After a success the arenas are already decided, so the rejections in reset() change nothing
    // there.
    reset();
}

void DoubleFingerTapGestureRecognizer::reject(const std::shared_ptr<TapTracker>& tracker)
{
    // Erased first: resolving makes the arena call rejectGesture() back for this pointer, which
    // then finds no tracker and stops.
    m_trackers.erase(tracker->pointer());
    tracker->entry().resolve(GestureDisposition::Rejected);
    tracker->stopTrackingPointer(m_context.router, this);
}

void DoubleFingerTapGestureRecognizer::rejectGesture(int pointer)
{
    if (auto it = m_trackers.find(pointer); it != m_trackers.end()) {
        const auto tracker = it->second;
        reject(tracker);
    }
}

void DoubleFingerTapGestureRecognizer::reset()
{
    // Without its timer a started recognizer would wait forever, so a reset starts afresh.
    m_firstTapDownTimer.cancel();
    m_started = false;
    m_lifted.clear();
    while (!m_trackers.empty()) {
        const auto tracker = m_trackers.begin()->second;
        reject(tracker);
    }
}

} // namespace ui::gestures
