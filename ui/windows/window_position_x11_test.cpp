/*
 * Checks frame saving and restoring on a real X11 window under a window manager, with two heads
 * side by side. Moves and placements happen in real time and are waited for, while the debounce
 * runs on the virtual scheduler. Each test therefore first waits for the window to change and only
 * then advances the clock or compares.
 */
#include "window_position.h"

#include <real_window.h>
#include <x11_tools.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <cstdio>

namespace ui {
namespace {

using testing::runCommand;
using testing::waitForReal;

// Frames are saved in virtual time.
using testing::RealWindow;

// The moves come at 0, 300 and 600 ms of virtual time and the loop ends at 900. Adding 699 gives
// 1599, one short of 600 + 1000, and the next millisecond stores.
TEST(WindowPositionX11, ThreeMovesWithinASecondStoreOneRecordASecondAfterTheLast)
{
    RealWindow w;
    saveFrameOnWindowEvents(w.instance, WindowType::Main);
    const auto wid = std::to_string(w.instance.window()->winId());
    for (int x : {100, 220, 340}) {
        const auto before = w.bounds();
        runCommand("xdotool windowmove " + wid + " " + std::to_string(x) + " 150");
        // The move is asynchronous, so the clock must stand still until the new x is seen;
        // otherwise the debounce would start from the wrong moment.
        ASSERT_TRUE(waitForReal([&] { return w.bounds().x != before.x; })) << "the window manager moved it";
        w.scheduler->runPending();
        w.scheduler->advance(300);
    }
    EXPECT_EQ(w.core.callCount("setLocalUiOption"), 0u);
    w.scheduler->advance(699);
    EXPECT_EQ(w.core.callCount("setLocalUiOption"), 0u);
    w.scheduler->advance(1);
    w.scheduler->runUntilIdle();
    EXPECT_EQ(w.core.callCount("setLocalUiOption"), 1u);

    // The expected frame is read from the window, not assumed to be 340,150, as the window manager
    // may place it differently.
    const auto frame = w.bounds();
    const auto stored = w.core.option("local_ui", "wm_Main");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, (LastWindowPosition{frame.width, frame.height, frame.x, frame.y, false, false}.toString()));
    char python[512];
    // One decimal matches the stored form of whole numbers, such as 600.0, and the separators drop
    // the spaces Python's json adds by default.
    std::snprintf(python, sizeof python,
                  "python3 -c 'import json; print(json.dumps({\"width\": %.1f, \"height\": %.1f, \"offsetWidth\": "
                  "%.1f, \"offsetHeight\": %.1f, \"isMaximized\": False, \"isFullscreen\": False}, "
                  "separators=(\",\", \":\")))'",
                  frame.width, frame.height, frame.x, frame.y);
    EXPECT_EQ(runCommand(python), *stored) << "the same text as python's JSON of the same values";
}

TEST(WindowPositionX11, ARecordOnTheSecondHeadIsRestoredThere)
{
    RealWindow w;
    const auto screens = w.host.screens().screens();
    ASSERT_EQ(screens.size(), 2u) << "two heads side by side";
    const auto second = screens[1].availableFrame;
    // Taken from the second head's available frame, so the target lies on it wherever that head
    // begins.
    const double x = second.x + 200, y = second.y + 120;
    w.core.setOption("local_ui", "wm_Main", LastWindowPosition{600, 380, x, y, false, false}.toString());
    w.instance.spawn(restoreWindowPosition(w.instance, WindowType::Main));
    w.scheduler->runUntilIdle();
    ASSERT_TRUE(waitForReal([&] { return w.bounds().x == x && w.bounds().width == 600; }));
    EXPECT_EQ(w.bounds(), (host::Rect{x, y, 600, 380}));
    const auto centre = w.instance.window()->frameGeometry().center();
    EXPECT_EQ(w.host.screens().screenAt(centre.x(), centre.y()), screens[1]);

    // Off every head: centred on the screen the window is on instead.
    w.core.setOption("local_ui", "wm_Main", LastWindowPosition{600, 380, 9000, 9000, false, false}.toString());
    w.instance.spawn(restoreWindowPosition(w.instance, WindowType::Main));
    w.scheduler->runUntilIdle();
    // Waits for the window to leave its earlier x; the check that follows asks only that its
    // centre is on some head.
    waitForReal([&] { return w.bounds().x != x; });
    const auto placed = w.bounds();
    EXPECT_TRUE(w.host.screens().screenAt(placed.x + placed.width / 2, placed.y + placed.height / 2).has_value());
}

} // namespace
} // namespace ui
