/*
 * Ties a gesture recognizer to its region's arena and router and follows pointers from down to up.
 * An allowed down gives the pointer a route and an arena entry; routed events then reach
 * handleEvent, while verdicts come back through acceptGesture and rejectGesture. Routes and
 * entries are kept separately: a pointer can stop being tracked with its entry unresolved, and the
 * reverse. The primary-pointer form adds a state that leaves Ready at the first down and returns
 * there when the last tracked pointer goes, or on dispose.
 */
#include "gesture_recognizer.h"

#include <QLineF>

namespace ui::gestures {

GestureRecognizer::GestureRecognizer(GestureContext context)
    : m_context(context)
{}

GestureRecognizer::~GestureRecognizer()
{
    m_context.router.removeOwner(this);
    m_context.arena.forget(this);
}

void GestureRecognizer::addPointer(const PointerEvent& down)
{
    if (isPointerAllowed(down)) {
        addAllowedPointer(down);
    }
}

bool GestureRecognizer::isPointerAllowed(const PointerEvent&) const
{
    return true;
}

void OneSequenceGestureRecognizer::addAllowedPointer(const PointerEvent& down)
{
    startTrackingPointer(down.pointer, down.transform);
}

void OneSequenceGestureRecognizer::dispose()
{
    resolve(GestureDisposition::Rejected);
    const auto tracked = m_tracked;
    for (int pointer : tracked) {
        m_context.router.removeRoute(pointer, this);
    }
    // Cleared directly, so didStopTrackingLastPointer does not run; a subclass with state to reset
    // must do so in its own dispose.
    m_tracked.clear();
}

void OneSequenceGestureRecognizer::startTrackingPointer(int pointer, const PointerTransform& transform)
{
    m_context.router.addRoute(
        pointer, this, [this](const PointerEvent& event) { handleEvent(event); }, transform);
    m_tracked.insert(pointer);
    m_entries[pointer] = m_context.arena.add(pointer, this);
}

void OneSequenceGestureRecognizer::stopTrackingPointer(int pointer)
{
    if (!m_tracked.contains(pointer)) {
        return;
    }
    m_context.router.removeRoute(pointer, this);
    m_tracked.erase(pointer);
    if (m_tracked.empty()) {
        didStopTrackingLastPointer(pointer);
    }
}

void OneSequenceGestureRecognizer::stopTrackingIfPointerNoLongerDown(const PointerEvent& event)
{
    if (event.phase == PointerPhase::Up || event.phase == PointerPhase::Cancel) {
        stopTrackingPointer(event.pointer);
    }
}

void OneSequenceGestureRecognizer::resolve(GestureDisposition disposition)
{
    // Emptied before resolving, so a callback that calls resolve again finds no entries and
    // nothing is resolved twice.
    auto entries = std::move(m_entries);
    m_entries.clear();
    for (const auto& [pointer, entry] : entries) {
        entry.resolve(disposition);
    }
}

void OneSequenceGestureRecognizer::resolvePointer(int pointer, GestureDisposition disposition)
{
    auto it = m_entries.find(pointer);
    if (it == m_entries.end()) {
        return;
    }
    auto entry = it->second;
    m_entries.erase(it);
    entry.resolve(disposition);
}

PrimaryPointerGestureRecognizer::PrimaryPointerGestureRecognizer(GestureContext context, Options options)
    : OneSequenceGestureRecognizer(context)
    , m_options(options)
{}

PrimaryPointerGestureRecognizer::~PrimaryPointerGestureRecognizer()
{
    // The timer's callback captures `this`, so it must not outlive the recognizer.
    m_timer.cancel();
}

void PrimaryPointerGestureRecognizer::addAllowedPointer(const PointerEvent& down)
{
    OneSequenceGestureRecognizer::addAllowedPointer(down);
    // A second finger is tracked but does not become primary, and the state returns to Ready only
    // once it has gone too.
    if (m_state != RecognizerState::Ready) {
        return;
    }
    m_state = RecognizerState::Possible;
    m_primaryPointer = down.pointer;
    m_initialPosition = down.position;
    m_gestureAccepted = false;
    if (m_options.deadlineMs) {
        m_timer = m_context.scheduler.singleShot(*m_options.deadlineMs, [this] {
            if (m_state == RecognizerState::Possible) {
                didExceedDeadline();
            }
        });
    }
}

void PrimaryPointerGestureRecognizer::handleEvent(const PointerEvent& event)
{
    if (m_state == RecognizerState::Possible && event.pointer == m_primaryPointer) {
        // Straight-line distance from the down, not path length: with a slop of 18, a move to 10
        // right and 15 down is 18.03 away and rejects, while exactly 18 does not.
        const double distance = QLineF(m_initialPosition, event.position).length();
        const bool pastPreSlop = !m_gestureAccepted && m_options.preAcceptSlop && distance > *m_options.preAcceptSlop;
        const bool pastPostSlop = m_gestureAccepted && m_options.postAcceptSlop && distance > *m_options.postAcceptSlop;
        if (event.phase == PointerPhase::Move && (pastPreSlop || pastPostSlop)) {
            // Rejecting comes first: stopping the last pointer sets Ready, and rejectGesture acts
            // only in Possible.
            resolve(GestureDisposition::Rejected);
            stopTrackingPointer(event.pointer);
        } else {
            handlePrimaryPointer(event);
        }
    }
    stopTrackingIfPointerNoLongerDown(event);
}

void PrimaryPointerGestureRecognizer::acceptGesture(int pointer)
{
    if (pointer == m_primaryPointer) {
        m_gestureAccepted = true;
    }
}

void PrimaryPointerGestureRecognizer::rejectGesture(int pointer)
{
    if (pointer == m_primaryPointer && m_state == RecognizerState::Possible) {
        m_timer.cancel();
        // Defunct lasts until the last tracked pointer goes, so another finger landing meanwhile
        // cannot start a new attempt.
        m_state = RecognizerState::Defunct;
    }
}

void PrimaryPointerGestureRecognizer::didStopTrackingLastPointer(int)
{
    m_timer.cancel();
    m_state = RecognizerState::Ready;
}

void PrimaryPointerGestureRecognizer::dispose()
{
    m_timer.cancel();
    OneSequenceGestureRecognizer::dispose();
    m_state = RecognizerState::Ready;
}

} // namespace ui::gestures
