#pragma once

// The pure parts of the monitor menu: the miniature of the peer's display layout drawn as the
// drop-down's icon, and the display switcher's step, label and tooltip.

#include <peer_info.h>

#include <QColor>
#include <QPixmap>
#include <QRectF>

#include <optional>
#include <string>
#include <vector>

namespace ui {

class UiInstance;

struct MiniatureBox
{
    QRectF rect;
    int index = 0;
};

struct MonitorMiniature
{
    std::vector<MiniatureBox> boxes;
    // Width 0 without a displays rectangle.
    double width = 0;
    double height = 0;
};

// f = 32 / height x 0.75, m = (32 - height x f) / 2: 24 high with 4 above and below; each box
// scaled down by the display's scale when above 1.
MonitorMiniature monitorMiniature(const std::optional<QRectF>& displaysRect, const std::vector<Display>& displays);
// The miniature 32 high: the current display filled with `color`, the others white, each with
// its number.
QPixmap paintMonitorMiniature(const MonitorMiniature& miniature, int current, QColor color);

struct MonitorCycle
{
    int current = 0;
    int total = 0;

    bool inRange() const { return current >= 0 && current < total; }
    // The display after the current one (the first after all displays); none for one display.
    std::optional<int> next() const;
    // current + 1, or "*" while all displays are shown.
    std::string label() const;
    std::string tooltip(UiInstance& instance) const;
};

} // namespace ui
