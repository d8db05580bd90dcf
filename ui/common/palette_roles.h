#pragma once

// The colour scheme's roles as a window's palette carries them: views paint with their own
// palette, so they follow the window's theme and its mode changes without asking for them.

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace ui::roles {

inline QColor primary(const QWidget& w)
{
    return w.palette().color(QPalette::Highlight);
}
inline QColor onPrimary(const QWidget& w)
{
    return w.palette().color(QPalette::HighlightedText);
}
inline QColor error(const QWidget& w)
{
    return w.palette().color(QPalette::BrightText);
}
inline QColor onSurface(const QWidget& w)
{
    return w.palette().color(QPalette::WindowText);
}
inline QColor onSurfaceVariant(const QWidget& w)
{
    return w.palette().color(QPalette::PlaceholderText);
}
inline QColor outline(const QWidget& w)
{
    return w.palette().color(QPalette::Dark);
}
inline QColor surface(const QWidget& w)
{
    return w.palette().color(QPalette::Window);
}

} // namespace ui::roles
