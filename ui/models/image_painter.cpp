/*
 * Picks a filter level from the scale and draws the image through a QPainter whose state is
 * restored afterwards.
 */
#include "image_painter.h"

#include <cmath>

namespace ui {

FilterQuality ImagePainter::filterQualityFor(double scale)
{
    if (std::abs(scale - 1) <= 0.001) {
        return FilterQuality::none;
    }
    return scale > 10 ? FilterQuality::high : FilterQuality::medium;
}

void ImagePainter::paint(QPainter& painter) const
{
    // NaN must stop here: converting it to int below would be undefined behaviour.
    if (!image || image->isNull() || std::isnan(x) || std::isnan(y)) {
        return;
    }
    painter.save();
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, filterQuality() != FilterQuality::none);
    painter.drawImage(QPoint(static_cast<int>(std::trunc(x)), static_cast<int>(std::trunc(y))), *image);
    painter.restore();
}

} // namespace ui
