// Edge scrolling with the real pointer on Xvfb: the host moves it back by the bump, as
// `xdotool getmouselocation` shows, and the scroll bar advances by the vector.

#include "testing/real_host_canvas.h"

#include <x11_tools.h>

#include <gtest/gtest.h>

#include <string>

namespace ui {
namespace {

using testing::runCommand;

TEST(EdgeScrollX11, TheHostMovesTheRealPointerBackAndTheBarAdvances)
{
    testing::RealHostCanvas f;
    runCommand("xdotool mousemove 600 300");
    ASSERT_TRUE(testing::waitForReal([] { return runCommand("xdotool getmouselocation").starts_with("x:600 y:300"); }));

    // 80 px into the right band: the pointer goes back 81 px, the bar forward 80.
    f.pointerTo(980, 250);
    EXPECT_TRUE(f.canvas().bumpMouseWorks);
    EXPECT_EQ(f.horizontal.at, 80);
    EXPECT_TRUE(testing::waitForReal([] { return runCommand("xdotool getmouselocation").starts_with("x:519 y:300"); }))
        << runCommand("xdotool getmouselocation");
    EXPECT_FALSE(f.ticker->running) << "the bump did it";

    f.pointerTo(10, 495);
    EXPECT_EQ(f.horizontal.at, 0) << "90 left, clamped to the 80 there are";
    EXPECT_EQ(f.vertical.at, 95);
    EXPECT_TRUE(testing::waitForReal([] { return runCommand("xdotool getmouselocation").starts_with("x:600 y:204"); }))
        << runCommand("xdotool getmouselocation");
}

} // namespace
} // namespace ui
