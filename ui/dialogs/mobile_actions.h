#pragma once

// The mobile action bar a session page shows for a mobile peer: back, home and recent apps sent
// through the session's input model, and hide; the draggable bar at the window's stored place.

#include <ffi.h>
#include <ui_instance.h>

#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <functional>

namespace ui {

inline constexpr double kMobileActionsWidth = 200;
inline constexpr double kMobileActionsHeight = 45;
inline constexpr double kMobileActionsMinScale = 0.85;

// Twice the canvas scale, never below 0.85.
double mobileActionsScale(double canvasScale);
// Centred horizontally, 125 × scale above the bottom of the screen.
QPointF mobileActionsDefaultPosition(QSizeF screen, double scale);

// The bar (`DraggableMobileActions`) for `session` over a view of `screen`, at the window's
// stored mobile-actions position: first centred at the bottom, later kept on screen. `hide` runs
// from its hide button.
QWidget* makeMobileActionsOverlayEntry(UiInstance& instance, std::function<void()> hide, FFI& session, QSizeF screen);

} // namespace ui
