#pragma once

// The mobile action bar a session page shows for a mobile peer: back, home and recent apps, and
// hide. Until the draggable bar and the session's input model exist it is a plain box of the
// bar's size at its default place, and its buttons are recorded per session.

#include <ffi.h>
#include <ui_instance.h>

#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace ui {

inline constexpr double kMobileActionsWidth = 200;
inline constexpr double kMobileActionsHeight = 45;
inline constexpr double kMobileActionsMinScale = 0.85;

// Twice the canvas scale, never below 0.85.
double mobileActionsScale(double canvasScale);
// Centred horizontally, 125 × scale above the bottom of the screen.
QPointF mobileActionsDefaultPosition(QSizeF screen, double scale);
// The session's canvas scale; 1 until the canvas model exists.
double canvasScale(const FFI& session);

// What the bar's buttons asked of the session, in order ("back", "home", "apps").
struct MobileActionsTrace
{
    std::vector<std::string> pressed;
};
MobileActionsTrace& mobileActionsTrace(UiInstance& instance, const FFI& session);

// The bar for `session` on a screen of `screen`; `hide` runs from its hide button.
QWidget* makeMobileActionsOverlayEntry(UiInstance& instance, std::function<void()> hide, const FFI& session,
                                       QSizeF screen);

} // namespace ui
