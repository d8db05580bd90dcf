/*
 * Puts the window at the top centre of a screen and reveals it once it has been both fitted and
 * placed. cmFirstShowStep() collects the two reports in either order, then starts the timer that
 * calls revealCmWindow().
 */
#include "cm_window_state.h"

#include <QGuiApplication>

namespace ui {

CmWindowState& cmWindowState(UiInstance& instance)
{
    return instance.registry().permanent<CmWindowState>();
}

host::Rect cmTopCentre(const QScreen* screen)
{
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    double x = 0, y = 0;
    if (screen) {
        const auto area = screen->availableGeometry();
        x = area.x() + (area.width() - kCmWidth) / 2;
        y = area.y();
    }
    return host::Rect{x, y, kCmWidth, kCmHeight};
}

void revealCmWindow(UiInstance& instance)
{
    auto& state = cmWindowState(instance);
    // Several timers may run out; only the first finds the reveal pending.
    if (!state.cmRevealPending) {
        return;
    }
    state.cmRevealPending = false;
    if (state.cmWindowShown) {
        instance.mainWindowControl().setOpacity(1);
    }
}

void cmFirstShowStep(UiInstance& instance, bool fitted, bool placed)
{
    auto& state = cmWindowState(instance);
    // A flag once set stays set, so (true, false) and then (false, true) completes the pair.
    state.cmFitted = state.cmFitted || fitted;
    state.cmPlaced = state.cmPlaced || placed;
    if (state.cmFitted && state.cmPlaced) {
        state.timers.push_back(
            instance.scheduler().singleShot(kCmFirstShowRevealMs, [&instance] { revealCmWindow(instance); }));
    }
}

} // namespace ui
