/*
 * Judges each pointer sample in turn and keeps only the time of entry between calls.
 */
#include "dock_reveal_tracker.h"

#include <cmath>

namespace ui::cm {

bool DockRevealTracker::update(std::optional<PointerOffset> offset, bool atTop, std::int64_t nowMs)
{
    if (!offset || !std::isfinite(offset->dx) || !std::isfinite(offset->dy)) {
        forget();
        return false;
    }
    if (atTop && std::abs(offset->dx) <= zone()) {
        return true;
    }
    if (std::hypot(offset->dx, offset->dy) <= zone()) {
        if (!m_enteredMs) {
            // Later samples keep this time: entry at 2000 reveals from 3000 on.
            m_enteredMs = nowMs;
        }
        return nowMs - *m_enteredMs >= kRestMs;
    }
    forget();
    return false;
}

} // namespace ui::cm
