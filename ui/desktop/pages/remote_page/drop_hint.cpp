/*
 * Paints a dimmed layer with a centred card that holds an arrow icon and a line of text. The text
 * is translated once at construction, while the card is laid out again on each paint from the
 * current size and font.
 */
#include "drop_hint.h"

#include <icon_glyph.h>
#include <icon_set.h>
#include <translate_options.h>

#include <QPainter>
#include <QPainterPath>

namespace ui {

DropHint::DropHint(UiInstance& instance, QWidget* parent)
    : QWidget(parent)
    , m_text(QString::fromStdString(translate(instance, "Release to copy to the remote PC")))
{
    setObjectName("dropHint");
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DropHint::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, int(255 * 0.32)));
    const QFontMetrics metrics(font());
    const int cardWidth = metrics.horizontalAdvance(m_text) + 48;
    const int cardHeight = 120;
    const QRectF card((width() - cardWidth) / 2.0, (height() - cardHeight) / 2.0, cardWidth, cardHeight);
    QPainterPath path;
    // The shadow is the card's shape moved 3 pixels down and painted first, so the card covers all
    // but its lower edge.
    path.addRoundedRect(card.translated(0, 3), 12, 12);
    painter.fillPath(path, QColor(0, 0, 0, 60));
    path.clear();
    path.addRoundedRect(card, 12, 12);
    painter.fillPath(path, palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Text));
    if (const auto icons = IconGlyph::font(36)) {
        painter.setFont(*icons);
        painter.drawText(QRectF(card.x(), card.y() + 16, card.width(), 44), Qt::AlignCenter,
                         IconGlyph::text(icons::kArrowDownward));
    }
    // The icon font may still be set on the painter, and the card's width was measured with the
    // widget's own font.
    painter.setFont(font());
    painter.drawText(QRectF(card.x(), card.y() + 64, card.width(), 40), Qt::AlignCenter, m_text);
}

} // namespace ui
