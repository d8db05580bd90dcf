#include "card_surface.h"

#include <palette_roles.h>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <deque>
#include <tuple>
#include <vector>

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

// The smallest rounded rect of its kind: along each axis the whole area when it is short, else a
// corner on each side of one line of the straight edge.
struct Pattern
{
    double radius;
    QRgb fill;
    QRgb outline;
    QSize size;
    int scale;
    QImage image;

    auto key() const { return std::tie(radius, fill, outline, size, scale); }
};

// The patterns drawn last: a card's surface and its pills, and each countdown frame, reuse them.
const QImage& patternFor(double radius, const QColor& fill, const QColor& outline, QSize size, int scale)
{
    static std::deque<Pattern> recent;
    Pattern wanted{radius, fill.rgba(), outline.rgba(), size, scale, {}};
    const auto found =
        std::find_if(recent.begin(), recent.end(), [&](const Pattern& p) { return p.key() == wanted.key(); });
    if (found != recent.end()) {
        return found->image;
    }
    constexpr std::size_t kKept = 8;
    if (recent.size() == kKept) {
        recent.pop_back();
    }
    wanted.image = QImage(size * scale, QImage::Format_ARGB32_Premultiplied);
    wanted.image.setDevicePixelRatio(scale);
    wanted.image.fill(Qt::transparent);
    {
        QPainter painter(&wanted.image);
        paintPath(painter, QRect(QPoint(), size), radius, fill, outline);
    }
    recent.push_front(std::move(wanted));
    return recent.front().image;
}

// One axis of the area in pieces: its start and length in the area, its start in the pattern and
// whether it is the stretched line.
struct Piece
{
    int at;
    int length;
    int from;
    bool stretched;
};

std::vector<Piece> pieces(int length, int patternLength, int corner)
{
    if (length == patternLength) {
        return {{0, length, 0, false}};
    }
    return {{0, corner, 0, false},
            {corner, length - 2 * corner, corner, true},
            {length - corner, corner, corner + 1, false}};
}

// Fills `band` line by line across it (its rows when `rows`, else its columns) with the
// pattern's pixels along line `line` from `first`, one fill per run of equal pixels.
void fillBand(QPainter& painter, const QRectF& band, bool rows, const QImage& pattern, int line, int first, int count,
              int scale)
{
    const auto pixel = [&](int i) { return rows ? pattern.pixel(line, first + i) : pattern.pixel(first + i, line); };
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
    paintRoundedSurface(painter, rect(), m_radius, roles::surfaceContainerHigh(*this), roles::outline(*this));
}

void paintRoundedSurface(QPainter& painter, const QRect& area, double radius, const QColor& fill, const QColor& outline)
{
    const int corner = int(std::ceil(radius)) + 1;
    const int side = 2 * corner + 1;
    const qreal ratio = painter.device()->devicePixelRatioF();
    const int scale = int(ratio);
    if (ratio != scale || area.isEmpty()) {
        paintPath(painter, area, radius, fill, outline);
        return;
    }
    const QSize size(std::min(area.width(), side), std::min(area.height(), side));
    const QImage& pattern = patternFor(radius, fill, outline, size, scale);
    const auto columns = pieces(area.width(), size.width(), corner);
    const auto rows = pieces(area.height(), size.height(), corner);
    for (const Piece& column : columns) {
        for (const Piece& row : rows) {
            const QRect target(area.x() + column.at, area.y() + row.at, column.length, row.length);
            if (column.stretched && row.stretched) {
                painter.fillRect(target, fill);
            } else if (column.stretched) {
                fillBand(painter, target, true, pattern, column.from * scale, row.from * scale, row.length * scale,
                         scale);
            } else if (row.stretched) {
                fillBand(painter, target, false, pattern, row.from * scale, column.from * scale, column.length * scale,
                         scale);
            } else {
                painter.drawImage(
                    target, pattern,
                    QRect(column.from * scale, row.from * scale, column.length * scale, row.length * scale));
            }
        }
    }
}

} // namespace ui::cm
