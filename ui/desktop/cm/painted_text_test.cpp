/*
 * Checks the painted texts by comparing images pixel by pixel with what Qt draws for the same
 * input. For wrapped text the reference is a real QLabel, which also supplies the expected height
 * and the text colour; for a single line it is a direct QPainter call. Both images of a pair start
 * from the same white background, so a difference comes from the text.
 */
#include "painted_text.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace ui::cm {
namespace {

// A new QImage has undefined pixels, so the fill is needed before two images can be compared.
QImage blank(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

TEST(CmPaintedText, WrappedTextTakesTheLinesAndPlacesOfACentredWordWrappedLabel)
{
    struct Case
    {
        QString text;
        int width;
        int pixelSize;
        bool bold;
    };
    // Covers wrapping, a short line, a long word without a break, a newline with a tab, and
    // right-to-left text.
    for (const auto& c : {Case{"Anna Berg wants to control this computer", 320, 18, true}, Case{"Short", 320, 18, true},
                          Case{"Anna Berg wants to control this computer", 120, 13, false},
                          Case{"Averyveryveryverylongnamewithoutanybreakatall wants to control", 200, 18, true},
                          Case{"Two\nlines\tand a tab", 320, 16, false},
                          Case{QString::fromUtf8("أنا بيرغ يريد التحكم في هذا الحاسوب"), 160, 18, true}}) {
        SCOPED_TRACE(c.text.toStdString() + " at " + std::to_string(c.width));
        QFont font;
        font.setPixelSize(c.pixelSize);
        font.setBold(c.bold);
        QLabel label(c.text);
        label.setTextFormat(Qt::PlainText);
        label.setWordWrap(true);
        label.setAlignment(Qt::AlignCenter);
        label.setFont(font);
        const int height = label.heightForWidth(c.width);
        WrappedText wrapped;
        ASSERT_EQ(wrapped.height(c.text, font, c.width), height);
        label.resize(c.width, height);
        QImage byLabel = blank(label.size()), painted = blank(label.size());
        // DrawChildren without DrawWindowBackground keeps the white fill behind the label's text.
        label.render(&byLabel, QPoint(), QRegion(), QWidget::DrawChildren);
        {
            // The inner scope ends this painter before the image is compared.
            QPainter painter(&painted);
            wrapped.draw(painter, QRect(QPoint(), label.size()), c.text, font,
                         label.palette().color(QPalette::WindowText));
        }
        EXPECT_EQ(painted, byLabel);
    }
}

TEST(CmPaintedText, ALaidLineIsDrawnOnceShapedAndCentred)
{
    QFont font;
    font.setPixelSize(14);
    LaidText line;
    const QStaticText& first = line.of("ID 512 384 907", font);
    EXPECT_EQ(&line.of("ID 512 384 907", font), &first);
    // Copied now, since `first` refers to the object that the bold call below lays out anew.
    const QSizeF size = first.size();
    QImage painted = blank(QSize(200, 40)), byPainter = blank(QSize(200, 40));
    {
        QPainter painter(&painted);
        line.drawCentred(painter, QRectF(0, 0, 200, 40), "ID 512 384 907", font, Qt::black);
    }
    {
        QPainter painter(&byPainter);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawStaticText(QPointF((200 - size.width()) / 2, (40 - size.height()) / 2),
                               QStaticText("ID 512 384 907"));
    }
    EXPECT_EQ(painted, byPainter);
    font.setBold(true);
    EXPECT_NE(line.of("ID 512 384 907", font).size(), size) << "a new font lays it out again";
}

} // namespace
} // namespace ui::cm
