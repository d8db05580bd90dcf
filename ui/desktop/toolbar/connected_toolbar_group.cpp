/*
 * Builds a row or column of toggle buttons that reads as one shape. The colours are resolved once
 * from the scheme, then each item becomes a button whose corners follow from its position. The
 * buttons keep no link to the item list, so a changed selection needs a new group.
 */
#include "connected_toolbar_group.h"

#include "session_bar_geometry.h"

#include <QBoxLayout>

namespace ui {

using namespace session_bar;

CornerRadii groupButtonRadius(int index, int count, Qt::Orientation axis)
{
    // A lone button is both first and last, so all its corners get the outer radius.
    const double leading = index == 0 ? kOuterRadius : kInnerRadius;
    const double trailing = index == count - 1 ? kOuterRadius : kInnerRadius;
    if (axis == Qt::Vertical) {
        // Corners run clockwise from the top left: a column's leading pair is the top two, a row's
        // the left two.
        return {leading, leading, trailing, trailing};
    }
    return {leading, trailing, trailing, leading};
}

SessionBarColors SessionBarColors::of(const ColorScheme& s)
{
    SessionBarColors c;
    // Background and foreground fall back separately. When both container roles are unset, the
    // group takes the same colours as a selected button.
    c.groupBackground = orElse(s.secondaryContainer, s.secondary);
    c.groupForeground = orElse(s.onSecondaryContainer, s.onSecondary);
    c.selectedBackground = s.secondary;
    c.selectedForeground = s.onSecondary;
    c.moreBackground = c.groupBackground;
    c.moreForeground = c.groupForeground;
    c.error = s.error;
    c.onError = s.onError;
    c.surface = orElse(s.surfaceContainer, s.surface);
    c.onSurface = s.onSurface;
    c.onSurfaceVariant = orElse(s.onSurfaceVariant, s.onSurface);
    c.outlineVariant = s.outlineVariant;
    c.shadow = orElse(s.shadow, Qt::black);
    return c;
}

QWidget* connectedToolbarGroup(const ColorScheme& scheme, const std::vector<ToolbarGroupItem>& items,
                               Qt::Orientation axis, int buttonWidth, QWidget* parent)
{
    const auto colors = SessionBarColors::of(scheme);
    auto* group = new QWidget(parent);
    auto* layout = new QBoxLayout(axis == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kGapInGroup);
    // Holds the group at its size hint, so a wider parent cannot stretch the buttons or the gaps.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    const int count = int(items.size());
    for (int i = 0; i < count; ++i) {
        const auto& item = items[std::size_t(i)];
        ToolbarButtonSpec spec;
        spec.width = buttonWidth;
        spec.icon = item.icon;
        spec.label = item.label;
        spec.background = colors.groupBackground;
        spec.foreground = colors.groupForeground;
        spec.selectedBackground = colors.selectedBackground;
        spec.selectedForeground = colors.selectedForeground;
        spec.selected = item.selected;
        spec.radius = groupButtonRadius(i, count, axis);
        spec.selectedRadius = CornerRadii::uniform(kOuterRadius);
        spec.toggle = true;
        spec.onTap = item.onTap;
        auto* button = new ToolbarButton(std::move(spec), group);
        button->setObjectName(item.name);
        layout->addWidget(button);
    }
    return group;
}

} // namespace ui
