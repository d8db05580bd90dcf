/*
 * Remembers a pointer's down event for comparison with later ones, and guards its route with a
 * flag so that repeated start or stop calls have no effect.
 */
#include "tap_tracker.h"

#include <QLineF>

namespace ui::gestures {

TapTracker::TapTracker(const PointerEvent& down, GestureArenaEntry entry, Scheduler& scheduler)
    : m_pointer(down.pointer)
    , m_entry(entry)
    , m_down(down)
{
    m_countdown = scheduler.singleShot(kDoubleTapMinTimeMs, [this] { m_minTimeElapsed = true; });
}

TapTracker::~TapTracker()
{
    // The countdown's callback writes to this object, so it must not outlive it.
    m_countdown.cancel();
}

void TapTracker::startTrackingPointer(PointerRouter& router, const void* owner, PointerRouter::Handler handler,
                                      const PointerTransform& transform)
{
    if (!m_tracking) {
        m_tracking = true;
        router.addRoute(m_pointer, owner, std::move(handler), transform);
    }
}

void TapTracker::stopTrackingPointer(PointerRouter& router, const void* owner)
{
    if (m_tracking) {
        m_tracking = false;
        router.removeRoute(m_pointer, owner);
    }
}

bool TapTracker::isWithinGlobalTolerance(const PointerEvent& event, double tolerance) const
{
    // Measured from the down position in global coordinates, with the limit itself included.
    return QLineF(m_down.position, event.position).length() <= tolerance;
}

} // namespace ui::gestures
