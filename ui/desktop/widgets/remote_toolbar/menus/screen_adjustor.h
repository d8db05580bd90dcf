#pragma once

// Fits the session window to its remote screen shown unscaled ("original"): the arithmetic is
// screen_adjustor_geometry.h, this reads the window's frame, view and screen and sets the frame
// through the multi-window facility. One per display menu. Every facility failure ends quietly.

#include "toolbar_menu_entries.h"

#include <task.h>

#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

namespace ui {

class FFI;

class ScreenAdjustor : public std::enable_shared_from_this<ScreenAdjustor>
{
public:
    static constexpr std::int64_t kLeaveFullscreenWaitMs = 700;
    // The margins a window has once it has left full screen.
    static constexpr double kWindowedMarginW = 2;
    static constexpr double kWindowedMarginH = 30;

    // `onExitFullscreen` leaves full screen: the remote toolbar's setter with false.
    static std::shared_ptr<ScreenAdjustor> create(std::weak_ptr<FFI> root, std::function<void()> onExitFullscreen);

    // The view style is "original", the window shows one remote session and a fitted frame exists.
    Task<bool> isWindowCanBeAdjusted();
    // Leaves full screen (waiting for it when it was on), then sets the fitted frame.
    Task<void> doAdjustWindow();
    // None when the facility cannot tell.
    std::optional<bool> isWindowMaximized() const;
    // "Adjust Window" and a divider when `canAdjust`.
    void adjustWindow(ToolbarMenuChildren& out, bool canAdjust);

private:
    ScreenAdjustor(std::weak_ptr<FFI> root, std::function<void()> onExitFullscreen);

    static Task<bool> canAdjust(std::weak_ptr<ScreenAdjustor> weak);
    static Task<void> adjust(std::weak_ptr<ScreenAdjustor> weak);
    // The view's logical size, none without a view.
    std::optional<QSizeF> viewSize() const;
    void updateScreen();
    Task<std::optional<QRectF>> adjustedWindowFrame(QSizeF view, bool forMenu);
    Task<std::optional<QRectF>> effectiveScreenFrame(bool forMenu);

    std::weak_ptr<FFI> m_root;
    std::function<void()> m_onExitFullscreen;
    // The available area of the window's screen.
    std::optional<QRectF> m_currentScreen;
};

} // namespace ui
