/*
 * Draws each surface twice on equal canvases, once as one antialiased path and once through
 * paintRoundedSurface, and compares the two pixel by pixel. The path drawn here is the reference,
 * so it has to keep the half-pixel inset and the 1 px pen of the real painter. The pixel ratios
 * are whole numbers, because a fractional one makes the painter draw the plain path and the
 * comparison would prove nothing.
 */
#include "card_surface.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>

namespace ui::cm {
namespace {

// The size is in logical units: 140x40 at ratio 2 gives 280x80 pixels. The opaque ground lets
// translucent fills and edges show as blended colours.
QImage canvas(QSize size, int ratio)
{
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(0xE5, 0xE8, 0xED));
    return image;
}

// The largest difference of one channel between two images of the same size.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q)}) {
                largest = std::max(largest, std::abs(d));
            }
        }
    }
    return largest;
}

TEST(CmCardSurface, ThePiecedSurfaceIsTheWholePathsPicture)
{
    struct Case
    {
        QSize size;
        double radius;
        int ratio;
        QColor fill;
        QColor outline;
    };
    const QColor surface(0xF0, 0xF2, 0xF6), outline(0x74, 0x77, 0x7F);
    // With radius 28 a corner takes 29 and the smallest pattern 59, so 376x225 stretches both ways
    // while 59x59 is one unstretched piece. Radius 19.5 gives 43: 140x40 stretches only across and
    // 40x140 only down. In 40x40 the radius exceeds half the side.
    for (const auto& c :
         {Case{{376, 225}, 28, 1, surface, outline}, Case{{369, 59}, 24, 1, surface, outline},
          Case{{59, 59}, 28, 1, surface, outline}, Case{{376, 225}, 28, 2, surface, outline},
          Case{{140, 40}, 19.5, 1, QColor(0x2F, 0x62, 0x8C), QColor(0, 0, 0, 0)},
          Case{{140, 40}, 19.5, 2, QColor(0, 0, 0, 0), outline}, Case{{40, 140}, 19.5, 1, surface, outline},
          Case{{200, 90}, 12.5, 1, QColor(255, 255, 255, 128), QColor(0, 0, 0, 96)},
          Case{{40, 40}, 28, 1, surface, outline}}) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " r" << c.radius << " @"
                                        << c.ratio);
        QImage whole = canvas(c.size, c.ratio), pieced = canvas(c.size, c.ratio);
        {
            QPainter painter(&whole);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(QRectF(QRect(QPoint(), c.size)).adjusted(0.5, 0.5, -0.5, -0.5), c.radius, c.radius);
            painter.fillPath(path, c.fill);
            painter.setPen(QPen(c.outline, 1));
            painter.drawPath(path);
        }
        {
            QPainter painter(&pieced);
            paintRoundedSurface(painter, QRect(QPoint(), c.size), c.radius, c.fill, c.outline);
        }
        // Composing the corners on their own rounds once more: a level or two, never a shape.
        EXPECT_LE(largestDifference(whole, pieced), 2);
    }
}

} // namespace
} // namespace ui::cm
