/*
 * Works out where a window goes so that a remote screen shows at its own size, and which part of
 * the screen it may use. A host's answer is parsed into a work area, which clips the screen's
 * available area, and an area of that kind bounds the fitted frame. Nothing here keeps state, and
 * a refusal is an empty optional.
 */
#include "screen_adjustor_geometry.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace ui {

std::optional<QRectF> adjustedWindowFrame(const WindowFitInput& in)
{
    const double extraW = in.window.width() - in.view.width();
    const double extraH = in.window.height() - in.view.height();
    const double reqW = in.remote.width() * in.scale + in.margins.width() + extraW;
    const double reqH = in.remote.height() * in.scale + in.margins.height() + extraH;
    // Written as a negated conjunction so that a NaN among the sizes refuses as well. Passing it
    // means the frame fits the area, so the shifts below cannot push it past the left or top edge.
    if (!(extraW >= -0.1 && extraH >= -0.1 && reqW >= kMinFittedSide && reqH >= kMinFittedSide &&
          reqW <= in.area.width() && reqH <= in.area.height())) {
        return std::nullopt;
    }
    double left = std::max(in.window.left() + (in.window.width() - reqW) / 2, in.area.left());
    double top = std::max(in.window.top() + (in.window.height() - reqH) / 2, in.area.top());
    // QRectF's right() is left + width: the area's far edges, not one unit inside them.
    if (left + reqW > in.area.right()) {
        left = in.area.right() - reqW;
    }
    if (top + reqH > in.area.bottom()) {
        top = in.area.bottom() - reqH;
    }
    return QRectF(left, top, reqW, reqH);
}

std::optional<QSizeF> workAreaFromAnswer(const nlohmann::json& answer)
{
    // The types are checked first because get<double> throws on a string.
    if (!answer.is_array() || answer.size() != 2 || !answer[0].is_number() || !answer[1].is_number()) {
        return std::nullopt;
    }
    const double w = answer[0].get<double>();
    const double h = answer[1].get<double>();
    if (!std::isfinite(w) || !std::isfinite(h)) {
        return std::nullopt;
    }
    return QSizeF(w, h);
}

QRectF effectiveScreenFrame(const QRectF& available, const std::optional<QSizeF>& workArea)
{
    if (!workArea) {
        return available;
    }
    return QRectF(available.left(), available.top(), std::min(workArea->width(), available.width()),
                  std::min(workArea->height(), available.height()));
}

} // namespace ui
