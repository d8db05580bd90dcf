/*
 * Turns a peer's display layout into a small numbered picture and works out the step of a display
 * switcher. monitorMiniature computes boxes and an overall size without painting;
 * paintMonitorMiniature then draws them, finding the current display by the index each box kept.
 * MonitorCycle reads a current value outside its range as all displays, and its step, label and
 * tooltip share that reading.
 */
#include "monitor_geometry.h"

#include <translate_options.h>

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

constexpr double kMiniatureHeight = 32;
constexpr double kMiniatureFill = 0.75;

} // namespace

MonitorMiniature monitorMiniature(const std::optional<QRectF>& displaysRect, const std::vector<Display>& displays)
{
    MonitorMiniature out;
    if (!displaysRect || displaysRect->height() <= 0) {
        return out;
    }
    const QRectF& r = *displaysRect;
    // A 3200 x 1080 layout gives f = 0.0222, a drawn area of 71.1 x 24 and, with m = 4 on each
    // side, a size of 79.1 x 32.
    const double f = kMiniatureHeight / r.height() * kMiniatureFill;
    const double m = (kMiniatureHeight - r.height() * f) / 2;
    for (std::size_t i = 0; i < displays.size(); ++i) {
        const Display& d = displays[i];
        const double s = d.scale > 1 ? d.scale : 1;
        const double w = std::trunc(d.width / s);
        const double h = std::trunc(d.height / s);
        out.boxes.push_back(
            {QRectF((d.x - r.left()) * f + m, (d.y - r.top()) * f + m, w * f, h * f), static_cast<int>(i)});
    }
    out.width = r.width() * f + 2 * m;
    out.height = r.height() * f + 2 * m;
    return out;
}

QPixmap paintMonitorMiniature(const MonitorMiniature& miniature, int current, QColor color)
{
    // Rounds 79.1 up to 80. An empty miniature still gets one column, since a QPixmap of width 0
    // is null and can't be painted on.
    const int width = std::max(1, static_cast<int>(std::ceil(miniature.width)));
    QPixmap out(width, static_cast<int>(kMiniatureHeight));
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto& box : miniature.boxes) {
        const bool isCurrent = box.index == current;
        painter.setPen(QPen(Qt::gray, 1));
        painter.setBrush(isCurrent ? color : QColor(Qt::white));
        painter.drawRect(box.rect);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(std::max(1, static_cast<int>(0.65 * std::min(box.rect.width(), box.rect.height()))));
        painter.setFont(font);
        painter.setPen(isCurrent ? QColor(Qt::white) : QColor(0x42, 0x42, 0x42));
        painter.drawText(box.rect, Qt::AlignCenter, QString::number(box.index + 1));
    }
    return out;
}

std::optional<int> MonitorCycle::next() const
{
    // Returns before the modulo below, which would divide by zero without displays.
    if (total <= 1) {
        return std::nullopt;
    }
    const int from = inRange() ? current : -1;
    return ((from + 1) % total + total) % total;
}

std::string MonitorCycle::label() const
{
    return inRange() ? std::to_string(current + 1) : "*";
}

std::string MonitorCycle::tooltip(UiInstance& instance) const
{
    return translate(instance, "Switch display") + " (" + label() + "/" + std::to_string(total) + ")";
}

} // namespace ui
