// The remote-desktop window on the real Qt host, on Xvfb with openbox: the title the window
// manager shows, and the window going away after its last tab.

#include "desktop_remote_screen.h"

#include <app_harness.h>
#include <connection_tab_page.h>
#include <linux_host_services.h>
#include <log_capture.h>
#include <platform_ffi.h>
#include <remote_page.h>
#include <window_names.h>
#include <x11_tools.h>

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

namespace ui {
namespace {

using testing::runCommand;

constexpr int kWindowId = 4;
constexpr const char* kPeer = "987654321";

bool mapped(QWidget* window)
{
    return runCommand("xwininfo -id " + std::to_string(window->winId())).find("Map State: IsViewable") !=
           std::string::npos;
}

// A remote-desktop window of the demo peer on the real host; the X server answers in real time,
// the window's timers run in virtual time, moved on while waiting.
struct RealRemoteWindow
{
    RealRemoteWindow()
    {
        instance.windowId = kWindowId;
        instance.windowType = WindowType::RemoteDesktop;
        instance.spawn(platformFFI(instance).init("remote"));
        scheduler->runUntilIdle();
        instance.attachWindow(kWindowId);
        auto* layout = new QVBoxLayout(instance.window());
        layout->setContentsMargins(0, 0, 0, 0);
        screen =
            new DesktopRemoteScreen(instance, nlohmann::ordered_json{{"type", 1}, {"id", kPeer}}, instance.window());
        layout->addWidget(screen);
        instance.window()->resize(800, 500);
        host.multiWindow().show(kWindowId);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(instance.window()));
    }

    bool waitFor(const std::function<bool()>& done, int ms = 5000)
    {
        return testing::waitForReal(done, ms, [this] {
            standin_core::drain();
            scheduler->advance(10);
        });
    }
    std::string title()
    {
        return runCommand("xprop -id " + std::to_string(instance.window()->winId()) + " _NET_WM_NAME");
    }

    testing::ScriptedCore core;
    std::shared_ptr<ManualScheduler> scheduler = testing::makeCoreScheduler();
    host::LinuxHostServices host{nullptr, [] {}};
    UiInstance instance{host, scheduler};
    DesktopRemoteScreen* screen = nullptr;
};

TEST(RemoteWindowX11, TheWindowManagerShowsThePeersTitle)
{
    RealRemoteWindow w;
    const std::string expected = getWindowNameWithId(w.instance, kPeer);
    EXPECT_TRUE(w.waitFor([&] { return w.title().find("\"" + expected + "\"") != std::string::npos; })) << w.title();
}

TEST(RemoteWindowX11, TheWindowClosesItselfAfterItsLastTab)
{
    RealRemoteWindow w;
    QWidget* window = w.instance.window();
    ASSERT_TRUE(w.waitFor([&] { return mapped(window); }));
    w.screen->tabPage().controller().closeBy(kPeer);
    EXPECT_TRUE(w.waitFor([&] { return !mapped(window); })) << "closed through the facility by its close loop";
    EXPECT_EQ(w.screen->tabPage().controller().length(), 0);
}

// Qt hands a hidden window its pending move and resize just before it becomes visible: the frame
// asks for no frame of it then, and saves the first move the window manager makes.
TEST(RemoteWindowX11, ShowingTheWindowAsksForNoFrameWhileItIsHidden)
{
    testing::LogCapture logs;
    RealRemoteWindow w;
    EXPECT_EQ(logs.countPrefix("Failed to get frame of window"), 0u);
    w.core.clearCalls();
    runCommand("xdotool windowmove " + std::to_string(w.instance.window()->winId()) + " 120 90");
    EXPECT_TRUE(w.waitFor([&] { return w.core.callCount("setLocalUiOption") > 0; })) << "the move is saved";
}

} // namespace
} // namespace ui
