#pragma once

// The connection-manager window's state shared by its start-up and its page: shown or hidden, the
// reveal latch ("fitted" and "placed"), and what the page hands back to the start-up (a card is
// coming, the saved position, the re-apply hook). Also the window's top-centre placement.

#include <host_services.h>
#include <task.h>
#include <ui_instance.h>

#include <QScreen>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace ui {

// The connection-manager window's state; the connection-manager page writes the last three.
struct CmWindowState
{
    bool cmWindowReady = false;
    bool cmWindowShown = false;
    bool cmRevealPending = false;
    bool cmFitted = false;
    bool cmPlaced = false;
    bool cmCardClientShown = false;
    std::optional<std::pair<double, double>> cmWindowSavedPosition;
    std::function<Task<void>()> cmReapplyFit;
    // The reveal timers; cancelled with the instance.
    std::vector<TimerHandle> timers;
    ~CmWindowState()
    {
        for (auto& timer : timers) {
            timer.cancel();
        }
    }
};
CmWindowState& cmWindowState(UiInstance& instance);

// The fixed size of the connection-manager window, and its early and late reveal delays.
inline constexpr double kCmWidth = 540, kCmHeight = 500;
inline constexpr std::int64_t kCmEarlyRevealMs = 800, kCmLateRevealMs = 3000, kCmFirstShowRevealMs = 32;

// The window's frame at the top centre of the screen's available area (the primary screen's
// when none is given; the origin without any screen).
host::Rect cmTopCentre(const QScreen* screen = nullptr);

// Makes the window opaque once, when a reveal is pending and the window is shown.
void revealCmWindow(UiInstance& instance);
// The reveal latch: once both steps were seen, the window is revealed after a frame's time.
void cmFirstShowStep(UiInstance& instance, bool fitted = false, bool placed = false);

} // namespace ui
