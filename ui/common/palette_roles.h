#pragma once

// The colour scheme's roles as a window's palette carries them, read at paint time, so views
// follow the window's theme and its mode changes without asking for them.

#include <QColor>
#include <QPalette>
#include <QString>
#include <QVariant>
#include <QWidget>

namespace ui::roles {

// The themed window's palette, set before its palette whenever the theme changes.
inline constexpr const char* kThemePaletteProperty = "varnoPalette";

// The palette of the themed window `w` lies in, else `w`'s own: the scheme's roles, whatever
// `w` or a widget between changed in its own palette.
// Read at every paint: the walk looks through each widget's few dynamic property names only, as
// `property()` would first search the class's static properties, some 60 of them at every level.
inline QPalette themePalette(const QWidget& w)
{
    for (const QWidget* p = &w; p; p = p->parentWidget()) {
        if (p->dynamicPropertyNames().contains(kThemePaletteProperty)) {
            return p->property(kThemePaletteProperty).value<QPalette>();
        }
    }
    return w.palette();
}

// A filled background in `color`, through the palette and the widget's own sheet as for text.
inline void setBackground(QWidget& w, const QColor& color)
{
    QPalette p = w.palette();
    p.setColor(QPalette::Window, color);
    w.setPalette(p);
    w.setAutoFillBackground(true);
    w.setAttribute(Qt::WA_StyledBackground);
    w.setStyleSheet(QStringLiteral("background: %1;").arg(color.name(QColor::HexArgb)));
}

// Text in `color`: the palette, and the widget's own sheet, which a widget under a sheet needs
// (such widgets start from the window's palette when polished). Not for widgets with a sheet.
inline void setTextColor(QWidget& w, const QColor& color)
{
    QPalette p = w.palette();
    p.setColor(QPalette::WindowText, color);
    w.setPalette(p);
    w.setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
}

inline QColor primary(const QWidget& w)
{
    return themePalette(w).color(QPalette::Highlight);
}
inline QColor onPrimary(const QWidget& w)
{
    return themePalette(w).color(QPalette::HighlightedText);
}
inline QColor error(const QWidget& w)
{
    return themePalette(w).color(QPalette::BrightText);
}
inline QColor onSurface(const QWidget& w)
{
    return themePalette(w).color(QPalette::WindowText);
}
inline QColor onSurfaceVariant(const QWidget& w)
{
    return themePalette(w).color(QPalette::PlaceholderText);
}
inline QColor outline(const QWidget& w)
{
    return themePalette(w).color(QPalette::Dark);
}
inline QColor surfaceContainerHigh(const QWidget& w)
{
    return themePalette(w).color(QPalette::Button);
}
inline QColor surface(const QWidget& w)
{
    return themePalette(w).color(QPalette::Window);
}

} // namespace ui::roles
