/*
 * Checks the placement arithmetic on an 800x600 overlay with hand-computed results. A table drives
 * popupPosition through plain, overflowing, right-to-left and split-overlay cases. Two further
 * tests cover the size limit used together with the position, and the pieces subScreens returns.
 * No application object is needed, as only geometry value types are used.
 */
#include "popup_placement.h"

#include <gtest/gtest.h>

#include <optional>

namespace ui {
namespace {

const QSizeF kOverlay{800, 600};

TEST(PopupPlacement, Cases)
{
    struct Case
    {
        const char* name;
        QRectF anchor;
        QSizeF menu;
        QMarginsF padding;
        std::vector<QRectF> features;
        bool rtl;
        // The expected top-left corner. The table often writes it as a sum, such as 800 - 120, to
        // show which edge the menu was fitted to.
        QPointF want;
    };
    // In the hinge cases the pieces are 0 to 390 and 410 to 800, with centres at x 195 and 605. An
    // anchor centred at 415 is 190 from the second and 220 from the first, so x = 400 moves to
    // 410. Centred at 400 it is 205 from both; the first piece wins and x becomes 390 - 120 = 270.
    // In the stacked case the centre (120, 310) is nearer to the lower piece, so y = 305 moves to
    // 320.
    const Case cases[] = {
        {"opens at the anchor's top-left", {100, 50, 40, 20}, {120, 90}, {}, {}, false, {100, 50}},
        {"near the right edge: shifted left just enough, not flipped",
         {760, 50, 30, 20},
         {120, 90},
         {},
         {},
         false,
         {800 - 120, 50}},
        {"bottom overflow: moved up to the bottom less the padding",
         {100, 560, 40, 20},
         {120, 90},
         {0, 24, 0, 10},
         {},
         false,
         {100, 600 - 10 - 90}},
        {"an anchor above the screen: fitted below the top padding",
         {100, -80, 40, 20},
         {120, 90},
         {0, 24, 0, 0},
         {},
         false,
         {100, 24}},
        {"an anchor left of the screen: fitted to the left edge",
         {-300, 50, 40, 20},
         {120, 90},
         {},
         {},
         false,
         {0, 50}},
        {"right to left: ends at the anchor's right edge", {300, 50, 40, 20}, {120, 90}, {}, {}, true, {340 - 120, 50}},
        {"right to left near the left edge: fitted, not flipped", {10, 50, 40, 20}, {120, 90}, {}, {}, true, {0, 50}},
        {"two sub-screens, anchor on the second: inside it, top edge included",
         {720, 10, 40, 20},
         {120, 300},
         {},
         {QRectF(390, 0, 20, 600)},
         false,
         {800 - 120, 10}},
        {"two sub-screens, anchor near the second's left: moved off the hinge",
         {400, 100, 30, 20},
         {120, 90},
         {},
         {QRectF(390, 0, 20, 600)},
         false,
         {410, 100}},
        {"stacked sub-screens, anchor on the lower: its top kept below the fold",
         {100, 305, 40, 10},
         {120, 90},
         {},
         {QRectF(0, 300, 800, 20)},
         false,
         {100, 320}},
        {"a tie between sub-screens keeps the first",
         {395, 100, 10, 20},
         {120, 90},
         {},
         {QRectF(390, 0, 20, 600)},
         false,
         {390 - 120, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(popupPosition(c.anchor, c.menu, kOverlay, c.padding, c.features, c.rtl), c.want);
    }
}

TEST(PopupPlacement, AMenuTallerThanTheScreenIsLimitedToItAndStartsAtTheTop)
{
    const QMarginsF padding(0, 24, 0, 16);
    const QSizeF wanted(140, 2000);
    const QSizeF limit = popupMaxSize(kOverlay, padding);
    EXPECT_EQ(limit, QSizeF(800, 600 - 24 - 16));
    // The size is limited before placing, as popupPosition never shrinks a menu: 2000 becomes 560.
    // From y = 300 that would reach 860, past 600 - 16 = 584, so the top becomes 584 - 560 = 24,
    // exactly the top padding.
    const QSizeF menu = wanted.boundedTo(limit);
    EXPECT_EQ(popupPosition({100, 300, 40, 20}, menu, kOverlay, padding, {}, false), QPointF(100, 24));
}

TEST(PopupPlacement, SubScreensSplitAtFeaturesThatSpanTheOverlay)
{
    const QRectF overlay(0, 0, 800, 600);
    EXPECT_EQ(subScreens(overlay, {}), std::vector<QRectF>{overlay});
    // The 20 px of the feature belong to neither piece: the left one ends at 390, and the right
    // one starts at 410 and is 800 - 410 = 390 wide.
    EXPECT_EQ(subScreens(overlay, {QRectF(390, 0, 20, 600)}),
              (std::vector<QRectF>{QRectF(0, 0, 390, 600), QRectF(410, 0, 390, 600)}));
    EXPECT_EQ(subScreens(overlay, {QRectF(0, 300, 800, 20)}),
              (std::vector<QRectF>{QRectF(0, 0, 800, 300), QRectF(0, 320, 800, 280)}));
    EXPECT_EQ(subScreens(overlay, {QRectF(100, 100, 20, 20)}), std::vector<QRectF>{overlay})
        << "a cut-out that spans neither way leaves the screen whole";
}

} // namespace
} // namespace ui
