#pragma once

// The frame that fits a window to its remote screen shown unscaled: the remote size plus the
// view's margins and the window's own frame, centred on the old frame and kept inside the
// usable area. Pure functions of the measured values; QtCore only.

#include <nlohmann/json_fwd.hpp>

#include <QRectF>
#include <QSizeF>

#include <optional>

namespace ui {

struct WindowFitInput
{
    // The window's outer frame and its view, in the same units.
    QRectF window;
    QSizeF view;
    // The remote displays the session shows, and the canvas scale (1 in "original").
    QSizeF remote;
    double scale = 1.0;
    // Around the remote image inside the view: 2 x border, tab bar + 2 x border.
    QSizeF margins;
    // Where the window must stay.
    QRectF area;
};

inline constexpr double kMinFittedSide = 300.0;

// None when the window's frame is smaller than its view by more than 0.1, the required size is
// under 300 or larger than the area.
std::optional<QRectF> adjustedWindowFrame(const WindowFitInput& in);

// The host's usable size outside full screen: a list of exactly two finite reals, else none.
std::optional<QSizeF> workAreaFromAnswer(const nlohmann::json& answer);
// The screen's available area, clipped by that size when there is one.
QRectF effectiveScreenFrame(const QRectF& available, const std::optional<QSizeF>& workArea);

} // namespace ui
