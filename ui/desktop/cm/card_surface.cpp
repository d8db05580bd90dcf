#include "card_surface.h"

#include <palette_roles.h>

#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>

namespace ui::cm {
namespace {

void paintPath(QPainter& painter, const QRect& area, double radius, const QColor& fill, const QColor& outline)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(path, fill);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(path);
}

// Fills `band` (across: its rows when `rows`, else its columns) line by line with the pattern's
// pixels along `across` from `first`, one fill per run of equal pixels; `scale` device pixels
// make one of the band's units.
void fillBand(QPainter& painter, const QRectF& band, bool rows, const QImage& pattern, int across, int first, int count,
              int scale)
{
    const auto pixel = [&](int i) {
        return rows ? pattern.pixel(across, first + i) : pattern.pixel(first + i, across);
    };
    int start = 0;
    for (int i = 1; i <= count; ++i) {
        if (i < count && pixel(i) == pixel(start)) {
            continue;
        }
        const QRgb value = pixel(start);
        if (qAlpha(value) != 0) {
            const qreal from = qreal(start) / scale, span = qreal(i - start) / scale;
            painter.fillRect(rows ? QRectF(band.x(), band.y() + from, band.width(), span)
                                  : QRectF(band.x() + from, band.y(), span, band.height()),
                             QColor::fromRgba(qUnpremultiply(value)));
        }
        start = i;
    }
}

} // namespace

CardSurface::CardSurface(double radius, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
{}

void CardSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette palette = roles::themePalette(*this);
    paintRoundedSurface(painter, rect(), m_radius, palette.color(QPalette::Button), palette.color(QPalette::Dark));
}

void paintRoundedSurface(QPainter& painter, const QRect& area, double radius, const QColor& fill, const QColor& outline)
{
    // The pattern: a corner square on each side of one line of the straight edges.
    const int corner = int(std::ceil(radius)) + 1;
    const int side = 2 * corner + 1;
    const qreal ratio = painter.device()->devicePixelRatioF();
    const int scale = int(ratio);
    if (area.width() < side || area.height() < side || ratio != scale) {
        paintPath(painter, area, radius, fill, outline);
        return;
    }
    QImage pattern(side * scale, side * scale, QImage::Format_ARGB32_Premultiplied);
    pattern.setDevicePixelRatio(ratio);
    pattern.fill(Qt::transparent);
    {
        QPainter patternPainter(&pattern);
        paintPath(patternPainter, QRect(0, 0, side, side), radius, fill, outline);
    }
    const int left = area.left(), top = area.top(), far = corner + 1;
    const int right = area.right() + 1 - corner, bottom = area.bottom() + 1 - corner;
    const int width = area.width() - 2 * corner, height = area.height() - 2 * corner;
    const int n = corner * scale, middle = corner * scale;
    for (const auto& [x, y, px, py] : {std::array{left, top, 0, 0}, std::array{right, top, far, 0},
                                       std::array{left, bottom, 0, far}, std::array{right, bottom, far, far}}) {
        painter.drawImage(QRect(x, y, corner, corner), pattern,
                          QRect(px * scale, py * scale, corner * scale, corner * scale));
    }
    fillBand(painter, QRectF(left + corner, top, width, corner), true, pattern, middle, 0, n, scale);
    fillBand(painter, QRectF(left + corner, bottom, width, corner), true, pattern, middle, far * scale, n, scale);
    fillBand(painter, QRectF(left, top + corner, corner, height), false, pattern, middle, 0, n, scale);
    fillBand(painter, QRectF(right, top + corner, corner, height), false, pattern, middle, far * scale, n, scale);
    painter.fillRect(QRect(left + corner, top + corner, width, height), fill);
}

} // namespace ui::cm
