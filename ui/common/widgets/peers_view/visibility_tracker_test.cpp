// The visible fractions of the cards in the three layouts, offscreen: after the first layout,
// after scrolling and after a resize; only changes are reported, a card leaving reports 0.

#include "testing/peers_view_fixture.h"
#include "visibility_tracker.h"

#include <gtest/gtest.h>

#include <QScrollBar>

#include <map>

namespace ui {
namespace {

class VisibilityTrackerGeometry : public testing::PeersViewFixture
{
protected:
    using Reports = std::map<std::string, double>;

    void track(PeerUiType type, int width, int height)
    {
        bareCards(type, numbered(20), width, height);
        tracker = std::make_unique<VisibilityTracker>(
            *bare, [](int row) { return "c" + std::to_string(row); },
            [this](const std::string& id, double fraction) {
                EXPECT_FALSE(reports.contains(id)) << "one report per change: " << id;
                reports[id] = fraction;
            });
        bare->onGeometryChanged = [this] { tracker->update(); };
        tracker->update();
    }
    Reports take() { return std::exchange(reports, {}); }

    std::unique_ptr<VisibilityTracker> tracker;
    Reports reports;
};

TEST_F(VisibilityTrackerGeometry, ListRowsAfterScrolling)
{
    // Rows 45 high every 57, the first at 6; the viewport 200 high.
    track(PeerUiType::list, 700, 200);
    EXPECT_EQ(take(), (Reports{{"c0", 1.0}, {"c1", 1.0}, {"c2", 1.0}, {"c3", 23.0 / 45}}));
    bare->verticalScrollBar()->setValue(100);
    EXPECT_EQ(take(), (Reports{{"c0", 0.0}, {"c1", 8.0 / 45}, {"c3", 1.0}, {"c4", 1.0}, {"c5", 9.0 / 45}}));
    tracker->update();
    EXPECT_TRUE(take().empty()) << "nothing changed";
}

TEST_F(VisibilityTrackerGeometry, GridRowsAfterAResize)
{
    // Cells 232 × 146: three cards a line at 700, four at 1,000; the second line shows 54 of 140.
    track(PeerUiType::grid, 700, 200);
    const double part = 54.0 / 140;
    EXPECT_EQ(take(), (Reports{{"c0", 1.0}, {"c1", 1.0}, {"c2", 1.0}, {"c3", part}, {"c4", part}, {"c5", part}}));
    bare->resize(1000, 200);
    settle();
    EXPECT_EQ(take(), (Reports{{"c3", 1.0}, {"c6", part}, {"c7", part}}));
    bare->verticalScrollBar()->setValue(146);
    EXPECT_EQ(take(), (Reports{{"c0", 0.0},
                               {"c1", 0.0},
                               {"c2", 0.0},
                               {"c3", 0.0},
                               {"c4", 1.0},
                               {"c5", 1.0},
                               {"c6", 1.0},
                               {"c7", 1.0},
                               {"c8", part},
                               {"c9", part},
                               {"c10", part},
                               {"c11", part}}));
}

TEST_F(VisibilityTrackerGeometry, TileLinesAndAGapBetweenThem)
{
    // Lines 42 high every 48.
    track(PeerUiType::tile, 700, 100);
    EXPECT_EQ(take(), (Reports{{"c0", 1.0},
                               {"c1", 1.0},
                               {"c2", 1.0},
                               {"c3", 1.0},
                               {"c4", 1.0},
                               {"c5", 1.0},
                               {"c6", 4.0 / 42},
                               {"c7", 4.0 / 42},
                               {"c8", 4.0 / 42}}));
    // The top at 43: the first line is gone, the viewport begins in the gap below it.
    bare->verticalScrollBar()->setValue(43);
    EXPECT_EQ(take(), (Reports{{"c0", 0.0}, {"c1", 0.0}, {"c2", 0.0}, {"c6", 1.0}, {"c7", 1.0}, {"c8", 1.0}}));
}

} // namespace
} // namespace ui
