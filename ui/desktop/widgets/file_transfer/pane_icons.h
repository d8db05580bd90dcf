#pragma once

// The pane's icons: glyphs of the icon font drawn into icons and pixmaps.

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace ui::ft {

QPixmap glyphPixmap(char32_t codePoint, const QColor& color, int size);
QIcon glyphIcon(char32_t codePoint, const QColor& color, int size = 16);

} // namespace ui::ft
