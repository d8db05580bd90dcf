/*
 * Turns the positions of the fingers down into one focal point and one span, and reports their
 * changes as a gesture. The first finger moves the state from Ready to Possible, winning the arena
 * moves it to Started, and losing the last tracked pointer returns it to Ready. Each change in the
 * set of fingers takes new baselines, so updates measure movement and not the jump of the centre.
 * Moves also feed a short history of focal points, from which the final velocity is taken.
 */
#include "scale_recognizer.h"

#include <QLineF>

#include <cmath>

namespace ui::gestures {

namespace {

// The velocity at the end is measured over the focal point's last 100 ms.
constexpr std::int64_t kVelocityWindowMs = 100;

} // namespace

ScaleGestureRecognizer::ScaleGestureRecognizer(GestureContext context)
    : OneSequenceGestureRecognizer(context)
{}

void ScaleGestureRecognizer::addAllowedPointer(const PointerEvent& down)
{
    OneSequenceGestureRecognizer::addAllowedPointer(down);
    m_pointers[down.pointer] = {down.position, down.localPosition};
    if (m_state == State::Ready) {
        m_state = State::Possible;
        m_samples.clear();
    }
    // The order matters: reconfigure() copies the values that updateFocalAndSpan() has just
    // computed.
    updateFocalAndSpan();
    reconfigure();
}

void ScaleGestureRecognizer::handleEvent(const PointerEvent& event)
{
    bool changedCount = false;
    switch (event.phase) {
    case PointerPhase::Move:
        if (auto it = m_pointers.find(event.pointer); it != m_pointers.end()) {
            it->second = {event.position, event.localPosition};
        }
        break;
    case PointerPhase::Down:
        break; // counted when it was added
    case PointerPhase::Up:
    case PointerPhase::Cancel:
        changedCount = m_pointers.erase(event.pointer) > 0;
        break;
    }
    updateFocalAndSpan();
    if (changedCount) {
        reconfigure();
    }
    if (event.phase == PointerPhase::Move) {
        m_samples.push_back(Sample{m_context.scheduler.nowMs(), m_focalPoint});
        // The newest sample always stays. With samples at 0, 50 and 120 ms, the one at 0 is
        // dropped (120 > 100) and the one at 50 is kept (70).
        while (m_samples.size() > 1 && m_samples.back().timeMs - m_samples.front().timeMs > kVelocityWindowMs) {
            m_samples.pop_front();
        }
        advance();
    }
    stopTrackingIfPointerNoLongerDown(event);
}

void ScaleGestureRecognizer::updateFocalAndSpan()
{
    // With no finger left the last focal point and span stay as they were, which also avoids
    // dividing by zero.
    if (m_pointers.empty()) {
        return;
    }
    QPointF sum;
    QPointF localSum;
    for (const auto& [pointer, positions] : m_pointers) {
        sum += positions.first;
        localSum += positions.second;
    }
    const auto count = double(m_pointers.size());
    m_focalPoint = sum / count;
    m_localFocalPoint = localSum / count;
    double deviation = 0;
    for (const auto& [pointer, positions] : m_pointers) {
        deviation += QLineF(m_focalPoint, positions.first).length();
    }
    // The span is the mean distance to the focal point, not the distance between fingers: two
    // fingers at x = 0 and x = 100 give a focal point of 50 and a span of 50. One finger has a
    // span of 0.
    m_span = deviation / count;
}

void ScaleGestureRecognizer::reconfigure()
{
    m_initialFocalPoint = m_focalPoint;
    m_lastFocalPoint = m_focalPoint;
    m_initialSpan = m_span;
}

void ScaleGestureRecognizer::advance()
{
    if (m_state == State::Possible) {
        const double focalMoved = QLineF(m_initialFocalPoint, m_focalPoint).length();
        const double spanChanged = std::abs(m_span - m_initialSpan);
        if (focalMoved > kPanSlop || spanChanged > kScaleSlop) {
            resolve(GestureDisposition::Accepted);
        }
    } else if (m_state == State::Started) {
        // A finger added to a gesture already claimed is claimed too.
        resolve(GestureDisposition::Accepted);
    }
    // Tested again because accepting may have run start() meanwhile; then this same move also
    // gives the first update.
    if (m_state != State::Started) {
        return;
    }
    // Until the gesture starts the last focal point stays at the baseline, so the first delta
    // includes the movement spent on passing the slop.
    const QPointF delta = m_focalPoint - m_lastFocalPoint;
    m_lastFocalPoint = m_focalPoint;
    if (onUpdate) {
        // A single finger has no span to compare, so its scale is 1. A span going from 50 to 75
        // gives 1.5.
        const double scale = m_initialSpan > 0 ? m_span / m_initialSpan : 1.0;
        onUpdate(ScaleUpdateDetails{m_focalPoint, m_localFocalPoint, delta, scale, int(m_pointers.size())});
    }
}

void ScaleGestureRecognizer::acceptGesture(int)
{
    if (m_state == State::Possible) {
        start();
    }
}

void ScaleGestureRecognizer::start()
{
    m_state = State::Started;
    if (onStart) {
        onStart(ScaleStartDetails{m_focalPoint, m_localFocalPoint, int(m_pointers.size())});
    }
}

void ScaleGestureRecognizer::rejectGesture(int pointer)
{
    // Dropping the last pointer below can end the sequence; the flag keeps a rejection from being
    // reported through onEnd.
    m_rejecting = true;
    m_pointers.erase(pointer);
    updateFocalAndSpan();
    reconfigure();
    stopTrackingPointer(pointer);
    m_rejecting = false;
}

void ScaleGestureRecognizer::didStopTrackingLastPointer(int)
{
    const bool wasStarted = m_state == State::Started;
    // The state is reset before resolve() and onEnd run, so whatever they call back into finds the
    // recognizer ready.
    m_state = State::Ready;
    m_pointers.clear();
    if (!wasStarted) {
        // Every finger lifted before the gesture was claimed.
        resolve(GestureDisposition::Rejected);
    }
    if (wasStarted && !m_rejecting && onEnd) {
        onEnd(ScaleEndDetails{velocity(), 0});
    }
}

void ScaleGestureRecognizer::dispose()
{
    m_rejecting = true;
    OneSequenceGestureRecognizer::dispose();
    m_rejecting = false;
    m_pointers.clear();
    m_state = State::Ready;
}

QPointF ScaleGestureRecognizer::velocity() const
{
    if (m_samples.size() < 2) {
        return {};
    }
    const auto dt = double(m_samples.back().timeMs - m_samples.front().timeMs) / 1000.0;
    // Samples taken in the same millisecond give no usable interval. Otherwise the result is in
    // pixels per second: 30 px over 60 ms is 500.
    if (dt <= 0) {
        return {};
    }
    return (m_samples.back().focalPoint - m_samples.front().focalPoint) / dt;
}

} // namespace ui::gestures
