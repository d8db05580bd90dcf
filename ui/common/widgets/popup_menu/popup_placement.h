#pragma once

// Where the program's popup menu opens: at the anchor's start edge, inside the sub-screen closest
// to the anchor, fitted with the screen's padding and never flipped. Pure functions of the
// geometry, in the overlay's coordinates.

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <vector>

namespace ui {

// The overlay split by the display features to avoid (hinges, cut-outs that span it): a feature
// that spans the full height splits it into a left and a right part, one that spans the full width
// into a top and a bottom part; others leave it whole. No features: the overlay itself.
std::vector<QRectF> subScreens(const QRectF& overlay, const std::vector<QRectF>& displayFeatures);

// The largest menu the overlay takes: its size less the padding. A taller menu is cut to it and
// scrolls.
QSizeF popupMaxSize(const QSizeF& overlaySize, const QMarginsF& padding);

// The menu's top-left corner. The wanted top is the anchor's top, the wanted left its left edge
// (right to left: the overlay's width less the anchor's right edge's distance and the menu's
// width); then the menu is moved inside the sub-screen closest to the anchor's centre (a later
// one only when strictly closer), less the padding.
QPointF popupPosition(const QRectF& anchorRect, const QSizeF& menuSize, const QSizeF& overlaySize,
                      const QMarginsF& padding, const std::vector<QRectF>& displayFeatures, bool rtl);

} // namespace ui
