/*
 * Pins the placement rules and bar lengths with tables whose rows sit on both sides of a limit, so
 * a changed constant or a swapped comparison shows up as a failing row. The expected numbers are
 * written out here and not taken from the geometry constants.
 */
#include "session_bar_layout.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

using P = SessionBarPlacement;

TEST(SessionBarPlacement, Cases)
{
    struct Case
    {
        const char* name;
        QSizeF view;
        int remoteWidth;
        int remoteHeight;
        int displays;
        P want;
    };
    // At 2/3 scale the 1920 x 1200 image is 1280 x 800, so a view 1400 wide leaves margins of 60
    // and one 1600 wide leaves 160. Three displays make a vertical bar of 400, which needs 400 +
    // 48 = 448 of height; 447 falls back to the overlay.
    const Case cases[] = {
        {"empty view", {0, 0}, 1920, 1080, 1, P::bottom},
        {"empty remote", {1280, 800}, 0, 0, 1, P::bottom},
        {"no view height", {1280, 0}, 1920, 1080, 1, P::bottom},
        {"80 free below", {1280, 800}, 1920, 1080, 1, P::bottom},
        {"side margin 60", {1400, 800}, 1920, 1200, 1, P::overlay},
        {"side margin 160", {1600, 800}, 1920, 1200, 1, P::side},
        {"three displays, 447 high", {1600, 447}, 1920, 1200, 3, P::overlay},
        {"three displays, 448 high", {1600, 448}, 1920, 1200, 3, P::side},
        // 1000 wide, 625 tall image in 1000 x 689: 64 free.
        {"free height exactly 64", {1000, 689}, 1600, 1000, 1, P::bottom},
        {"free height 63", {1000, 688}, 1600, 1000, 1, P::overlay},
        // 800 high image of 1600 x 800 in 1784 x 800: margins of exactly 92.
        {"side margin exactly 92", {1784, 800}, 1600, 800, 1, P::side},
        {"side margin 91.5", {1783, 800}, 1600, 800, 1, P::overlay},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared as text, so a failure prints the placement's name.
        EXPECT_EQ(toString(computeSessionBarPlacement(c.view, c.remoteWidth, c.remoteHeight, c.displays)),
                  toString(c.want));
    }
}

TEST(SessionBarPlacement, TextForm)
{
    EXPECT_EQ(toString(P::bottom), "SessionBarPlacement.bottom");
    EXPECT_EQ(toString(P::side), "SessionBarPlacement.side");
    EXPECT_EQ(toString(P::overlay), "SessionBarPlacement.overlay");
}

TEST(SessionBarPlacement, LengthsAndPanelSize)
{
    struct Case
    {
        int displays;
        double vertical;
        double horizontal;
    };
    // No display counts as one. From two displays on, another one adds a button and a gap: 40 + 2
    // = 42 vertically, 52 + 2 = 54 horizontally.
    const Case cases[] = {{0, 260, 320}, {1, 260, 320}, {2, 358, 442}, {3, 400, 496}, {4, 442, 550}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.displays);
        // Exact comparison is fine, as these lengths are whole numbers a double holds exactly.
        EXPECT_EQ(sessionToolbarVerticalLength(c.displays), c.vertical);
        EXPECT_EQ(sessionToolbarHorizontalLength(c.displays), c.horizontal);
        EXPECT_EQ(toolbarPanelSize(c.displays), QSizeF(56, c.vertical));
    }
}

TEST(SessionBarPlacement, SideSheetClearsBottomToolbar)
{
    // The limit is the bar's length plus 784: 320 + 784 = 1104 for one display and 442 + 784 =
    // 1226 for two.
    EXPECT_TRUE(sideSheetClearsBottomToolbar(1, 1104));
    EXPECT_FALSE(sideSheetClearsBottomToolbar(1, 1103));
    EXPECT_TRUE(sideSheetClearsBottomToolbar(2, 1226));
    EXPECT_FALSE(sideSheetClearsBottomToolbar(2, 1225));
    // With no width the bar's right end is at 160, far beyond the sheet's negative left edge.
    EXPECT_FALSE(sideSheetClearsBottomToolbar(0, 0));
}

} // namespace
} // namespace ui
