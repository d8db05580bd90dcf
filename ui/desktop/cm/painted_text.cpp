/*
 * Keeps a laid-out text between paints, so that repeated calls with the same input only draw. Both
 * classes work alike: the public methods pass their text and font to a step that compares them
 * with the last ones and lays out again on a difference. An object holds one layout, so
 * alternating two texts through it would lay out at each call. Colour is not compared, as the pen
 * supplies it when drawing.
 */
#include "painted_text.h"

#include <QFontMetricsF>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace ui::cm {

const QStaticText& LaidText::of(const QString& text, const QFont& font)
{
    // Without m_prepared, a first call with empty text and the default font would match the
    // initial members and skip the layout.
    if (!m_prepared || text != m_text || font != m_font) {
        m_prepared = true;
        m_text = text;
        m_font = font;
        m_laid.setTextFormat(Qt::PlainText);
        m_laid.setText(text);
        m_laid.prepare(QTransform(), font);
    }
    return m_laid;
}

void LaidText::drawCentred(QPainter& painter, const QRectF& area, const QString& text, const QFont& font,
                           const QColor& color)
{
    const QStaticText& laid = of(text, font);
    const QSizeF size = laid.size();
    // QStaticText lays itself out again if the painter's font differs from the prepared one.
    painter.setFont(font);
    painter.setPen(color);
    painter.drawStaticText(
        QPointF(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2), laid);
}

void WrappedText::layOut(const QString& text, const QFont& font, int width)
{
    if (m_layout && text == m_text && font == m_font && width == m_width) {
        return;
    }
    m_text = text;
    m_font = font;
    m_width = width;
    // As the painter's text formatting takes a label's text: line breaks stay, other controls
    // are spaces.
    QString shown = text;
    // QTextLayout takes its string as one paragraph and breaks at a line separator, not at a
    // newline.
    for (QChar& c : shown) {
        if (c == u'\n') {
            c = QChar::LineSeparator;
        } else if (c == u'\r' || c == u'\t') {
            c = u' ';
        }
    }
    m_layout = std::make_unique<QTextLayout>(shown, font);
    m_layout->setCacheEnabled(true);
    QTextOption option;
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    m_layout->setTextOption(option);
    // Each line on a whole pixel, the font's leading between lines.
    const qreal leading = QFontMetricsF(font).leading();
    qreal height = -leading;
    m_layout->beginLayout();
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        line.setLineWidth(std::max<qreal>(0, width));
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
    }
    m_layout->endLayout();
    m_linesHeight = height;
    // The label takes the lines' height rounded up to whole pixels.
    m_height = int(std::ceil(height));
}

int WrappedText::height(const QString& text, const QFont& font, int width)
{
    layOut(text, font, width);
    return m_height;
}

void WrappedText::draw(QPainter& painter, const QRect& area, const QString& text, const QFont& font,
                       const QColor& color)
{
    layOut(text, font, area.width());
    painter.setFont(font);
    painter.setPen(color);
    // Centres by the unrounded height: 33.4 in an area of 34 leaves 0.3 above. Each line adds its
    // own y to this.
    const qreal top = area.y() + (area.height() - m_linesHeight) / 2;
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const QTextLine line = m_layout->lineAt(i);
        line.draw(&painter, QPointF(area.x() + (area.width() - line.horizontalAdvance()) / 2, top));
    }
}

} // namespace ui::cm
