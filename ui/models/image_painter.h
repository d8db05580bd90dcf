#pragma once

// Paints a session's image into a view: the canvas scaled by `scale`, the image's top-left corner
// at (x, y) in canvas units, each truncated toward zero. Filtering: none at scale 1 (within
// 0.001), smooth otherwise; Qt's raster engine has one smooth mode, so "medium" and "high" paint
// alike and the level is kept for what reads it.

#include <QImage>
#include <QPainter>
#include <QPoint>

namespace ui {

enum class FilterQuality
{
    none,
    medium,
    high,
};

class ImagePainter
{
public:
    ImagePainter(const QImage* image, double x, double y, double scale)
        : image(image)
        , x(x)
        , y(y)
        , scale(scale)
    {}

    static FilterQuality filterQualityFor(double scale);
    FilterQuality filterQuality() const { return filterQualityFor(scale); }
    // Nothing without an image, or when x or y is not a number.
    void paint(QPainter& painter) const;
    // Every new painter repaints.
    bool shouldRepaint(const ImagePainter* old) const { return old != this; }

    const QImage* image;
    double x;
    double y;
    double scale;
};

} // namespace ui
