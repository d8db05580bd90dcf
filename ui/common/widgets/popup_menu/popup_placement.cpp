/*
 * Computes where a menu goes from plain rectangles, with no widgets or screens involved.
 * popupPosition cuts the overlay into usable pieces with subScreens, picks the piece whose centre
 * is nearest the anchor's centre, and then shifts the wanted corner into it. popupMaxSize is
 * separate: callers limit the menu's size with it first and pass the limited size on. No state is
 * kept between calls.
 */
#include "popup_placement.h"

#include <QLineF>

#include <algorithm>

namespace ui {

std::vector<QRectF> subScreens(const QRectF& overlay, const std::vector<QRectF>& displayFeatures)
{
    std::vector<QRectF> screens{overlay};
    // Each feature is applied to the pieces left by those before it, so order counts. After a
    // hinge at x 390 to 410 in an 800x600 overlay, a feature at (410, 300) of 390x20 splits the
    // right piece; placed first, it would span neither way and split nothing.
    for (const QRectF& feature : displayFeatures) {
        std::vector<QRectF> split;
        for (const QRectF& screen : screens) {
            if (screen.top() >= feature.top() && screen.bottom() <= feature.bottom()) {
                // A side gets a piece only if something is left there. A feature flush with an
                // edge gives one piece, and one covering the whole piece gives none, so the
                // returned list can be empty.
                if (screen.left() < feature.left()) {
                    split.emplace_back(QPointF(screen.left(), screen.top()), QPointF(feature.left(), screen.bottom()));
                }
                if (screen.right() > feature.right()) {
                    split.emplace_back(QPointF(feature.right(), screen.top()),
                                       QPointF(screen.right(), screen.bottom()));
                }
            } else if (screen.left() >= feature.left() && screen.right() <= feature.right()) {
                if (screen.top() < feature.top()) {
                    split.emplace_back(QPointF(screen.left(), screen.top()), QPointF(screen.right(), feature.top()));
                }
                if (screen.bottom() > feature.bottom()) {
                    split.emplace_back(QPointF(screen.left(), feature.bottom()),
                                       QPointF(screen.right(), screen.bottom()));
                }
            } else {
                split.push_back(screen);
            }
        }
        screens = std::move(split);
    }
    return screens;
}

QSizeF popupMaxSize(const QSizeF& overlaySize, const QMarginsF& padding)
{
    // Padding larger than the overlay gives 0 and not a negative size.
    return {std::max(0.0, overlaySize.width() - padding.left() - padding.right()),
            std::max(0.0, overlaySize.height() - padding.top() - padding.bottom())};
}

namespace {

// Distance is measured to a piece's centre, not its edge. `screens` must not be empty, since
// front() is read first; the caller checks that.
QRectF closestScreen(const std::vector<QRectF>& screens, const QPointF& point)
{
    QRectF closest = screens.front();
    for (const QRectF& screen : screens) {
        if (QLineF(screen.center(), point).length() < QLineF(closest.center(), point).length()) {
            closest = screen;
        }
    }
    return closest;
}

} // namespace

QPointF popupPosition(const QRectF& anchorRect, const QSizeF& menuSize, const QSizeF& overlaySize,
                      const QMarginsF& padding, const std::vector<QRectF>& displayFeatures, bool rtl)
{
    const QRectF overlay(QPointF(0, 0), overlaySize);
    double y = anchorRect.top();
    // Right to left the menu ends at the anchor's right edge.
    double x = rtl ? anchorRect.right() - menuSize.width() : anchorRect.left();
    const QPointF origin = anchorRect.center();
    auto screens = subScreens(overlay, displayFeatures);
    // Features that cover the whole overlay leave no sub-screen; the overlay is then the screen.
    const QRectF screen = screens.empty() ? overlay : closestScreen(screens, origin);

    // Only one side is corrected, so the menu ends up inside when it is no wider than the piece
    // less its padding. For example, x = 760 with a width of 120 reaches 880 in an 800 wide
    // overlay and becomes 680.
    if (x < screen.left() + padding.left()) {
        x = screen.left() + padding.left();
    } else if (x + menuSize.width() > screen.right() - padding.right()) {
        x = screen.right() - menuSize.width() - padding.right();
    }
    // The same for the height: y = 560 with 90 px of menu reaches 650, past 600 - 10 with a bottom
    // padding of 10, and becomes 500.
    if (y < screen.top() + padding.top()) {
        y = screen.top() + padding.top();
    } else if (y + menuSize.height() > screen.bottom() - padding.bottom()) {
        y = screen.bottom() - menuSize.height() - padding.bottom();
    }
    return {x, y};
}

} // namespace ui
