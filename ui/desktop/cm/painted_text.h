#pragma once

// Plain texts a card paints itself, laid out once per text and font (and width), so a frame
// draws them without shaping them again and a card needs no label widget for them.

#include <QFont>
#include <QPainter>
#include <QStaticText>
#include <QString>
#include <QTextLayout>

#include <memory>

namespace ui::cm {

// One line.
class LaidText
{
public:
    const QStaticText& of(const QString& text, const QFont& font);
    // Draws it in `color`, centred in `area` as drawText's Qt::AlignCenter places it.
    void drawCentred(QPainter& painter, const QRectF& area, const QString& text, const QFont& font,
                     const QColor& color);

private:
    QStaticText m_laid;
    QString m_text;
    QFont m_font;
    bool m_prepared = false;
};

// Wrapped at word boundaries and centred, in the lines and places a word-wrapped, centred
// plain-text QLabel of that width gives it.
class WrappedText
{
public:
    // The height such a label of `width` takes.
    int height(const QString& text, const QFont& font, int width);
    // Draws it in `color` within `area`, a label's rect of the height above.
    void draw(QPainter& painter, const QRect& area, const QString& text, const QFont& font, const QColor& color);

private:
    void layOut(const QString& text, const QFont& font, int width);

    std::unique_ptr<QTextLayout> m_layout;
    QString m_text;
    QFont m_font;
    int m_width = -1;
    qreal m_linesHeight = 0;
    int m_height = 0;
};

} // namespace ui::cm
