/*
 * Draws one glyph of the icon font centred on a transparent pixmap, which stays empty when no font
 * is available.
 */
#include "pane_icons.h"

#include <icon_glyph.h>

#include <QPainter>

namespace ui::ft {

QPixmap glyphPixmap(char32_t codePoint, const QColor& color, int size)
{
    // Size 16 gives 32 x 32 device pixels, still addressed as 16 x 16 when drawing.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    if (auto font = IconGlyph::font(size)) {
        QPainter painter(&pixmap);
        painter.setFont(*font);
        painter.setPen(color);
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, IconGlyph::text(codePoint));
    }
    return pixmap;
}

QIcon glyphIcon(char32_t codePoint, const QColor& color, int size)
{
    return QIcon(glyphPixmap(codePoint, color, size));
}

} // namespace ui::ft
