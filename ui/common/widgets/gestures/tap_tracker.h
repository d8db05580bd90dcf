#pragma once

// One pointer followed by a multi-tap recognizer: where and with which buttons it went down, its
// arena entry, and a 40 ms countdown before which a second tap counts as the same touch bouncing.

#include "gesture_arena.h"
#include "pointer_event.h"
#include "pointer_router.h"

#include <scheduler.h>

#include <functional>
#include <memory>

namespace ui::gestures {

constexpr std::int64_t kDoubleTapMinTimeMs = 40;
constexpr std::int64_t kDoubleTapTimeoutMs = 300;
constexpr double kDoubleTapSlop = 100.0;

class TapTracker
{
public:
    TapTracker(const PointerEvent& down, GestureArenaEntry entry, Scheduler& scheduler);
    ~TapTracker();
    TapTracker(const TapTracker&) = delete;
    TapTracker& operator=(const TapTracker&) = delete;

    int pointer() const { return m_pointer; }
    const GestureArenaEntry& entry() const { return m_entry; }
    const PointerEvent& down() const { return m_down; }

    void startTrackingPointer(PointerRouter& router, const void* owner, PointerRouter::Handler handler,
                              const PointerTransform& transform);
    void stopTrackingPointer(PointerRouter& router, const void* owner);
    bool isTracking() const { return m_tracking; }

    bool isWithinGlobalTolerance(const PointerEvent& event, double tolerance) const;
    bool hasElapsedMinTime() const { return m_minTimeElapsed; }
    bool hasSameButton(const PointerEvent& event) const { return event.buttons == m_down.buttons; }

private:
    int m_pointer;
    GestureArenaEntry m_entry;
    PointerEvent m_down;
    bool m_minTimeElapsed = false;
    TimerHandle m_countdown;
    bool m_tracking = false;
};

} // namespace ui::gestures
