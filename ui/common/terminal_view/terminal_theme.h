#pragma once

// The colours and text style a terminal view paints with; the terminal page's values.

#include <QColor>
#include <QStringList>

#include <array>

namespace ui {

struct TerminalTheme
{
    QColor cursor, selection, foreground, background;
    // black, red, green, yellow, blue, magenta, cyan, white, then their bright forms.
    std::array<QColor, 16> ansi;
    QColor searchHitBackground, searchHitBackgroundCurrent, searchHitForeground;
};

struct TerminalTextStyle
{
    // In order of preference; missing ones fall back silently.
    QStringList families;
    int fontSizePx = 13;
    double lineHeight = 1.2;
};

TerminalTheme terminalPageTheme();
TerminalTextStyle terminalPageTextStyle();
inline constexpr double kTerminalPageBackgroundOpacity = 0.7;

} // namespace ui
