#pragma once

// A row or column of toolbar toggles drawn as one group, 2 apart: the outer corners of the
// first and last buttons are round (20), the inner ones tight (8), and the selected button is
// round all over. Also the host dock bar's group.

#include "toolbar_button.h"

#include <theme_data.h>

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace ui {

struct ToolbarGroupItem
{
    ToolbarIcon icon;
    std::string label;
    bool selected = false;
    std::function<void()> onTap;
    // The button's objectName, for the screens that look buttons up.
    QString name;
};

// The corners of button `index` of `count`: leading is top in a column and left in a row.
CornerRadii groupButtonRadius(int index, int count, Qt::Orientation axis);

// The bar's colours of a scheme, with the fallbacks for roles the scheme leaves unset.
struct SessionBarColors
{
    QColor groupBackground, groupForeground;
    QColor selectedBackground, selectedForeground;
    QColor moreBackground, moreForeground;
    QColor error, onError;
    QColor surface, onSurface, onSurfaceVariant, outlineVariant, shadow;

    static SessionBarColors of(const ColorScheme& scheme);
};

// The group as a widget of minimal size, its buttons in order.
QWidget* connectedToolbarGroup(const ColorScheme& scheme, const std::vector<ToolbarGroupItem>& items,
                               Qt::Orientation axis = Qt::Horizontal, int buttonWidth = 52, QWidget* parent = nullptr);

} // namespace ui
