/*
 * Checks the miniature's numbers and the switcher's steps on plain values; an app instance is
 * started just for the tooltip, which goes through translation.
 */
#include "monitor_geometry.h"

#include <app_harness.h>

#include <gtest/gtest.h>

namespace ui {
namespace {

// The scale stays 1 unless given, so a box then measures the display's own size times f.
Display display(double x, double y, int width, int height, double scale = 1.0)
{
    Display d;
    d.x = x;
    d.y = y;
    d.width = width;
    d.height = height;
    d.scale = scale;
    return d;
}

TEST(MonitorMiniature, TwoDisplaysSideBySide)
{
    // The second display is 1024 high beside one of 1080, so its box must be shorter while both
    // tops stay at 4.
    const auto got =
        monitorMiniature(QRectF(0, 0, 3200, 1080), {display(0, 0, 1920, 1080), display(1920, 0, 1280, 1024)});
    const double f = 32.0 / 1080 * 0.75;
    EXPECT_DOUBLE_EQ(got.height, 24 + 4 + 4);
    EXPECT_DOUBLE_EQ(got.width, 3200 * f + 8);
    ASSERT_EQ(got.boxes.size(), 2u);
    EXPECT_EQ(got.boxes[0].rect, QRectF(4, 4, 1920 * f, 1080 * f));
    EXPECT_DOUBLE_EQ(got.boxes[1].rect.left(), 1920 * f + 4);
    EXPECT_DOUBLE_EQ(got.boxes[1].rect.top(), 4);
    EXPECT_DOUBLE_EQ(got.boxes[1].rect.width(), 1280 * f);
    EXPECT_DOUBLE_EQ(got.boxes[1].rect.height(), 1024 * f);
    EXPECT_EQ(got.boxes[1].index, 1);
}

TEST(MonitorMiniature, AScaledDisplayShrinksAndNoRectangleGivesNothing)
{
    // A scale of 2 halves 2880 to 1440 before f is applied; the rectangle itself isn't divided.
    const auto scaled = monitorMiniature(QRectF(0, 0, 2880, 1800), {display(0, 0, 2880, 1800, 2.0)});
    const double f = 32.0 / 1800 * 0.75;
    ASSERT_EQ(scaled.boxes.size(), 1u);
    EXPECT_DOUBLE_EQ(scaled.boxes[0].rect.width(), 1440 * f);

    // A display without a rectangle gives no box, yet painting the empty result must still yield a
    // pixmap 32 high.
    const auto none = monitorMiniature(std::nullopt, {display(0, 0, 1920, 1080)});
    EXPECT_EQ(none.width, 0);
    EXPECT_TRUE(none.boxes.empty());
    EXPECT_EQ(paintMonitorMiniature(none, 0, Qt::black).height(), 32);
}

TEST(MonitorCycle, StepsLabelsAndTooltip)
{
    struct Case
    {
        const char* name;
        MonitorCycle cycle;
        std::optional<int> next;
        const char* label;
    };
    // Each row gives current and total, then the expected step and label. Steps count from 0 and
    // labels from 1, so {0, 3} steps to 1 but is labelled "1" for display 0.
    const Case cases[] = {
        {"the last display goes to the first", {2, 3}, 0, "3"},
        {"all displays go to the first", {-1, 3}, 0, "*"},
        {"the first goes to the second", {0, 3}, 1, "1"},
        {"out of range counts as all displays", {7, 3}, 0, "*"},
        {"one display does nothing", {0, 1}, std::nullopt, "1"},
        {"no display does nothing", {-1, 0}, std::nullopt, "*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.cycle.next(), c.next);
        EXPECT_EQ(c.cycle.label(), c.label);
    }
    testing::InstanceFixture f;
    f.init();
    EXPECT_EQ((MonitorCycle{-1, 3}.tooltip(*f.instance)), "Switch display (*/3)");
}

} // namespace
} // namespace ui
