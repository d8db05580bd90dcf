/*
 * Checks the fitting arithmetic on plain numbers, without a window or an event loop. One base
 * input is varied so that each refusal has a single cause, and the last test covers how a host's
 * answer is parsed and then clips a screen.
 */
#include "screen_adjustor_geometry.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <vector>

namespace ui {
namespace {

// A windowed 1280 x 730 view in a 1282 x 758 frame, showing 1920 x 1080: 1924 x 1138.
WindowFitInput windowed(QRectF area)
{
    // The frame adds 2 x 28 around the view and the margins are 2 x 30, so the width is 1920 + 2 +
    // 2 = 1924 and the height 1080 + 30 + 28 = 1138.
    return {QRectF(600, 300, 1282, 758), QSizeF(1280, 730), QSizeF(1920, 1080), 1.0, QSizeF(2, 30), area};
}

TEST(ScreenAdjustorGeometry, FitsCentredAndShiftedInsideTheArea)
{
    const auto centred = adjustedWindowFrame(windowed(QRectF(0, 0, 2560, 1440)));
    ASSERT_TRUE(centred);
    EXPECT_EQ(*centred, QRectF(600 + (1282 - 1924) / 2.0, 300 + (758 - 1138) / 2.0, 1924, 1138));
    EXPECT_EQ(centred->center(), QRectF(600, 300, 1282, 758).center());

    struct Case
    {
        const char* what;
        QRectF window;
        QPointF topLeft;
    };
    const QRectF area(0, 25, 2560, 1415);
    // The first window centres at -321, -165 and is raised to the area's corner. The second
    // centres at 1679, 1110, where 1679 + 1924 and 1110 + 1138 pass the far edges 2560 and 1440,
    // so it is pulled back to 636, 302.
    const std::vector<Case> cases = {
        {"left and top overflow shift right and down", QRectF(0, 25, 1282, 758), QPointF(0, 25)},
        {"right and bottom overflow shift left and up", QRectF(2000, 1300, 1282, 758),
         QPointF(2560 - 1924, 1440 - 1138)},
    };
    for (const auto& c : cases) {
        auto in = windowed(area);
        in.window = c.window;
        const auto frame = adjustedWindowFrame(in);
        ASSERT_TRUE(frame) << c.what;
        EXPECT_EQ(frame->topLeft(), c.topLeft) << c.what;
        EXPECT_EQ(frame->size(), QSizeF(1924, 1138)) << c.what;
    }
}

TEST(ScreenAdjustorGeometry, Refusals)
{
    struct Case
    {
        const char* what;
        WindowFitInput in;
    };
    auto larger = windowed(QRectF(0, 0, 1923, 1440));
    auto taller = windowed(QRectF(0, 0, 2560, 1137));
    auto small = windowed(QRectF(0, 0, 2560, 1440));
    // 200 + 2 + 2 = 204 is too narrow, while the height still comes to 1138.
    small.remote = QSizeF(200, 1080);
    auto overhead = windowed(QRectF(0, 0, 2560, 1440));
    // 1282 - 1282.2 = -0.2 is past the tolerance, though the resulting width of 1921.8 would fit
    // the area.
    overhead.view = QSizeF(1282.2, 730);
    const std::vector<Case> cases = {{"wider than the area", larger},
                                     {"taller than the area", taller},
                                     {"under 300", small},
                                     {"overhead below -0.1", overhead}};
    for (const auto& c : cases) {
        EXPECT_FALSE(adjustedWindowFrame(c.in)) << c.what;
    }
    auto exact = windowed(QRectF(0, 0, 1924, 1138));
    EXPECT_TRUE(adjustedWindowFrame(exact)) << "an area of exactly the size fits";
    auto slight = windowed(QRectF(0, 0, 2560, 1440));
    slight.view = QSizeF(1282.05, 758.05);
    EXPECT_TRUE(adjustedWindowFrame(slight)) << "an overhead of -0.05 is tolerated";
}

TEST(ScreenAdjustorGeometry, TheHostsWorkAreaClipsTheScreen)
{
    using nlohmann::json;
    EXPECT_EQ(workAreaFromAnswer(json::array({1440.0, 875.5})), QSizeF(1440, 875.5));
    EXPECT_FALSE(workAreaFromAnswer(json()));
    EXPECT_FALSE(workAreaFromAnswer(json::array({1440, 875, 1})));
    EXPECT_FALSE(workAreaFromAnswer(json::array({"1440", 875})));
    EXPECT_FALSE(workAreaFromAnswer(json::object()));

    const QRectF screen(0, 0, 1920, 1080);
    EXPECT_EQ(effectiveScreenFrame(screen, std::nullopt), screen);
    EXPECT_EQ(effectiveScreenFrame(screen, QSizeF(1920, 1050)), QRectF(0, 0, 1920, 1050));
    // The answer's 4000 is wider than the screen and changes nothing, its 1000 is below 1024 and
    // clips, and the screen's own x of 1920 stays.
    EXPECT_EQ(effectiveScreenFrame(QRectF(1920, 0, 1280, 1024), QSizeF(4000, 1000)), QRectF(1920, 0, 1280, 1000));
}

} // namespace
} // namespace ui
