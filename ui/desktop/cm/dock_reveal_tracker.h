#pragma once

// When the docked panel of the connection-manager window comes back: at once for a pointer at
// the screen's top edge above the window (within the zone horizontally), or once the pointer
// rested 1 s within the zone around the window's centre. Leaving the zone forgets the entry.

#include <cstdint>
#include <optional>

namespace ui::cm {

struct PointerOffset
{
    double dx = 0;
    double dy = 0;
};

class DockRevealTracker
{
public:
    static constexpr double kBaseDistance = 28;
    static constexpr double kZoneMargin = 64;
    static constexpr std::int64_t kRestMs = 1000;

    // True when the panel should reveal now.
    bool update(std::optional<PointerOffset> offset, bool atTop, std::int64_t nowMs);
    void forget() { m_enteredMs.reset(); }
    std::optional<std::int64_t> enteredMs() const { return m_enteredMs; }
    double zone() const { return kBaseDistance + kZoneMargin; }

private:
    std::optional<std::int64_t> m_enteredMs;
};

} // namespace ui::cm
