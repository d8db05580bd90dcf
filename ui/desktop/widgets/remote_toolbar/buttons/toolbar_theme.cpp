/*
 * Turns the application theme into the palette and style sheet strings of the toolbar and its
 * menus, and renders SVG icons in white. themeData collects the sheet for the whole subtree and
 * applyToolbarTheme sets it on the toolbar widget, from where it reaches the descendants. Colours
 * are written into the strings as fixed values, so a theme change shows only after the functions
 * are called again. The icon path is separate and depends on no theme.
 */
#include "toolbar_theme.h"

#include <theme.h>
#include <theme_style.h>

#include <QFrame>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace ui {

namespace {

constexpr QSize kIconSize{32, 32};
constexpr const char* kRadioOn = ":/remote_toolbar/radio_on.svg";
constexpr const char* kRadioOff = ":/remote_toolbar/radio_off.svg";

QString px(int value)
{
    return QString::number(value) + "px";
}

} // namespace

QColor ToolbarTheme::borderColor(UiInstance& instance)
{
    return MyTheme::color(instance).border;
}

QColor ToolbarTheme::dividerColor(UiInstance& instance)
{
    return MyTheme::color(instance).divider;
}

QString ToolbarTheme::defaultMenuStyle(UiInstance& instance)
{
    const QMargins& p = kMenuPadding;
    // Style sheets list padding as top, right, bottom, left, whereas QMargins is built as left,
    // top, right, bottom. {6, 14, 6, 14} therefore comes out as 14px 6px 14px 6px.
    return "QMenu { border: 1px solid " + cssColor(borderColor(instance)) +
           "; border-radius: " + px(kMenuBorderRadius) + "; padding: " + px(p.top()) + " " + px(p.right()) + " " +
           px(p.bottom()) + " " + px(p.left()) + "; }";
}

QString ToolbarTheme::defaultMenuButtonStyle()
{
    // Without a selector the declarations also apply to children of the widget that gets this
    // sheet.
    return "background: transparent; border: none; padding: 0;";
}

QFrame* ToolbarTheme::borderWrapper(UiInstance& instance, QWidget* child, const Corners& radii)
{
    auto* frame = new QFrame;
    frame->setObjectName("toolbarBorder");
    // Selecting by object name keeps the border off the child, which may contain QFrames such as
    // labels.
    frame->setStyleSheet("QFrame#toolbarBorder { border: 1px solid " + cssColor(borderColor(instance)) +
                         "; border-top-left-radius: " + px(radii.topLeft) + "; border-top-right-radius: " +
                         px(radii.topRight) + "; border-bottom-right-radius: " + px(radii.bottomRight) +
                         "; border-bottom-left-radius: " + px(radii.bottomLeft) + "; }");
    auto* layout = new QVBoxLayout(frame);
    // Keeps the child clear of the 1 px border line.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(child);
    // The frame has no parent yet, so the caller must place it in a layout or own it; the child
    // now belongs to the frame.
    return frame;
}

ToolbarThemeData themeData(UiInstance& instance)
{
    const WindowTheme& theme = MyTheme::current(instance);
    // Splits the space around the 1 px line: (14 - 1) / 2 = 6 above and 14 - 1 - 6 = 7 below, so 6
    // + 1 + 7 gives 14. Taking the remainder for the bottom keeps the sum right when the halves
    // are uneven.
    const int dividerMargin = (ToolbarTheme::kDividerSpaceToAction - 1) / 2;
    QString css;
    css +=
        "QMenu::item { min-width: 64px; min-height: 32px; padding: 0 12px; font-weight: 400; border-radius: 3px; }\n";
    css += "QMenu::separator { height: 1px; background: " + cssColor(ToolbarTheme::dividerColor(instance)) +
           "; margin: " + px(dividerMargin) + " 0 " + px(ToolbarTheme::kDividerSpaceToAction - 1 - dividerMargin) +
           " 0; }\n";
    // Radio entries show radio indicators, which the style sheet's menu items would draw as check marks.
    css += "QMenu::indicator:exclusive { width: 16px; height: 16px; }\n";
    css += "QMenu::indicator:exclusive:checked { image: url(" + QString(kRadioOn) + "); }\n";
    css += "QMenu::indicator:exclusive:unchecked { image: url(" + QString(kRadioOff) + "); }\n";
    // The same indicators on the radio rows that keep the menu open, which the sheet would leave blank.
    css += "QMenu QRadioButton::indicator { width: 16px; height: 16px; }\n";
    css += "QMenu QRadioButton::indicator:checked { image: url(" + QString(kRadioOn) + "); }\n";
    css += "QMenu QRadioButton::indicator:unchecked { image: url(" + QString(kRadioOff) + "); }\n";
    css += "QMenuBar { background: " + cssColor(theme.scheme.surfaceContainer) +
           "; border: none; padding: 0; margin: 0; border-radius: 0; }\n";
    return {theme.palette, css};
}

void applyToolbarTheme(UiInstance& instance, QWidget& toolbar)
{
    const ToolbarThemeData data = themeData(instance);
    toolbar.setPalette(data.palette);
    toolbar.setStyleSheet(data.styleSheet);
}

QPixmap toolbarSvgIcon(const QString& path)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
        return {};
    }
    QImage image(kIconSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and leftover alpha would turn white in the fill
    // below.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    // The shape in white: the artwork's own colours are dropped, its coverage kept.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // SourceIn scales white by the alpha already there: a pixel outside the shape stays at 0, and
    // an edge pixel at 128 stays at 128 but becomes white.
    painter.fillRect(image.rect(), Qt::white);
    painter.end();
    return QPixmap::fromImage(image);
}

} // namespace ui
