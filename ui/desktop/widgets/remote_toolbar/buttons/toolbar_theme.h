#pragma once

// The remote toolbar's shared colours and menu styles, and the theme of its subtree. The toolbar's
// menus are QMenus, styled by the sheets here.

#include <ui_instance.h>

#include <QColor>
#include <QMargins>
#include <QPalette>
#include <QPixmap>
#include <QString>

class QFrame;
class QWidget;

namespace ui {

struct ToolbarTheme
{
    // Active state (pinned, overlay shown), submenu buttons, the default hover tint.
    static constexpr QRgb kBlue = 0xFF2F628C;
    // Inactive plain buttons, and under the pointer.
    static constexpr QRgb kInactiveColor = 0xFF424242;
    static constexpr QRgb kHoverInactiveColor = 0xFF303030;
    // Close, end of call, recording in progress, waiting call; and under the pointer.
    static constexpr QRgb kRedColor = 0xFFFF5252;
    static constexpr QRgb kHoverRedColor = 0xFFF44336;
    static constexpr int kDividerSpaceToAction = 14;
    static constexpr int kMenuBorderRadius = 7;
    static constexpr QMargins kMenuPadding{6, 14, 6, 14};
    // Every toolbar button's background corner.
    static constexpr int kButtonRadius = 8;

    static QColor blue() { return QColor::fromRgba(kBlue); }
    // The application theme's border and divider colours.
    static QColor borderColor(UiInstance& instance);
    static QColor dividerColor(UiInstance& instance);

    // The sheet of every opened (sub)menu: a 1 px outline in the border colour, the menu radius and
    // padding.
    static QString defaultMenuStyle(UiInstance& instance);
    // The toolbar's buttons: transparent, no pressed or hover overlay, no padding.
    static QString defaultMenuButtonStyle();
    struct Corners
    {
        int topLeft = 0;
        int topRight = 0;
        int bottomRight = 0;
        int bottomLeft = 0;
    };
    // `child` in a box with a 1 px border in the border colour and the given corner radii.
    static QFrame* borderWrapper(UiInstance& instance, QWidget* child, const Corners& radii);
};

// The application theme adapted for the toolbar's subtree: menu entries at least 64 x 32 with
// weight 400 and radius 3, dividers in the divider colour taking 14 px, flat menu bars on the
// menu-bar background.
struct ToolbarThemeData
{
    QPalette palette;
    QString styleSheet;
};
ToolbarThemeData themeData(UiInstance& instance);
void applyToolbarTheme(UiInstance& instance, QWidget& toolbar);

// An SVG asset drawn white at 32 x 32; a null pixmap when the asset cannot be read.
QPixmap toolbarSvgIcon(const QString& path);

} // namespace ui
