/*
 * Paints text at a size worked out afresh in each paint from the current width, so a resize needs
 * no cached size to be kept in step. Setters store their value and schedule a repaint; a new text
 * also tells the layout, since the size hint is measured from it.
 */
#include "shrink_to_fit_label.h"

#include <QFontMetrics>
#include <QPainter>

namespace ui {

ShrinkToFitLabel::ShrinkToFitLabel(QString text, int largestPointSize, int smallestPointSize, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_largest(largestPointSize)
    , m_smallest(smallestPointSize)
{}

void ShrinkToFitLabel::setText(const QString& text)
{
    m_text = text;
    updateGeometry();
    update();
}

void ShrinkToFitLabel::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void ShrinkToFitLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

int ShrinkToFitLabel::pointSize() const
{
    QFont f = font();
    // With 20 and 12, sizes 20 down to 13 are measured; 12 is returned unmeasured, so text can
    // still overflow there.
    for (int size = m_largest; size > m_smallest; --size) {
        f.setPointSize(size);
        if (QFontMetrics(f).horizontalAdvance(m_text) <= width()) {
            return size;
        }
    }
    return m_smallest;
}

QSize ShrinkToFitLabel::sizeHint() const
{
    QFont f = font();
    f.setPointSize(m_largest);
    const QFontMetrics metrics(f);
    return {metrics.horizontalAdvance(m_text), metrics.height()};
}

void ShrinkToFitLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QFont f = font();
    f.setPointSize(pointSize());
    painter.setFont(f);
    painter.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    painter.drawText(rect(), int(m_alignment) | Qt::TextSingleLine, m_text);
}

} // namespace ui
