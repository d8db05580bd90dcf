// The tab frame on the real Qt host, on Xvfb with openbox: the pointer and the window manager's
// close requests come from xdotool and wmctrl, as a user's would.

#include "desktop_tab.h"

#include <app_harness.h>
#include <icon_set.h>
#include <linux_host_services.h>
#include <main_window_handler.h>
#include <platform_ffi.h>
#include <window_helpers.h>
#include <window_manager.h>
#include <x11_tools.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

namespace ui {
namespace {

using testing::runCommand;

std::string xid(QWidget* window)
{
    return std::to_string(window->winId());
}

bool mapped(QWidget* window)
{
    return runCommand("xwininfo -id " + xid(window)).find("Map State: IsViewable") != std::string::npos;
}

bool maximizedByTheWindowManager(QWidget* window)
{
    const auto state = runCommand("xprop -id " + xid(window) + " _NET_WM_STATE");
    return state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
           state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
}

TabInfo peerTab(const std::string& peer)
{
    TabInfo info;
    info.key = peer;
    info.label = peer;
    info.selectedIcon = icons::kDesktopWindows;
    info.unselectedIcon = icons::kDesktopWindows;
    info.page = new QLabel(QString::fromStdString("Session with " + peer));
    info.onClose = [] {};
    return info;
}

// The main window (id 0, with window 0's calls) and a file-transfer window (id 1) of one process
// on the real host, each wearing the frame. The X server answers in real time; the frames' timers
// run in virtual time, moved on while waiting.
struct RealWindows
{
    RealWindows()
    {
        main.spawn(platformFFI(main).init("main"));
        scheduler->runUntilIdle();
        main.attachWindow(0);
        main.mainWindowControl().setPreventClose(true);
        installMainWindowHandler(main);
        // As the home page's start-up does.
        tarnwickWinManager(main).windowActiveCallbacks.push_back(
            [this]() -> Task<void> { co_await onActiveWindowChanged(main); });
        mainTabs = std::make_unique<DesktopTabController>(main, DesktopTabType::main);
        TabInfo home = peerTab("Home");
        home.onClose = nullptr;
        mainTabs->add(std::move(home));
        mainTabs->add(peerTab("987654321"));
        wear(main, *mainTabs);

        session.windowId = 1;
        session.windowType = WindowType::FileTransfer;
        session.spawn(platformFFI(session).init("file transfer"));
        scheduler->runUntilIdle();
        session.attachWindow(1);
        host.multiWindow().setPreventClose(1, true);
        sessionTabs = std::make_unique<DesktopTabController>(session, DesktopTabType::fileTransfer);
        sessionTabs->add(peerTab("123456789"));
        sessionTabs->add(peerTab("555010777"));
        wear(session, *sessionTabs);

        main.mainWindowControl().show();
        host.multiWindow().show(1);
        for (auto* window : {main.window(), session.window()}) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
            EXPECT_TRUE(testing::waitForDecoration(window)) << "the window manager framed the window";
        }
        // As the start-up and window 0's "show" leave them.
        tarnwickWinManager(main).activeWindows = {0, 1};
    }

    static void wear(UiInstance& instance, DesktopTabController& controller)
    {
        DesktopTabOptions options;
        options.controller = &controller;
        auto* layout = new QVBoxLayout(instance.window());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new DesktopTab(instance, std::move(options), instance.window()));
        instance.window()->resize(640, 400);
    }

    // The frames' timers move on 10 ms per pass.
    bool waitFor(const std::function<bool()>& done, int ms = 5000)
    {
        return testing::waitForReal(done, ms, [this] { scheduler->advance(10); });
    }

    testing::ScriptedCore core;
    std::shared_ptr<ManualScheduler> scheduler = testing::makeCoreScheduler();
    int terminations = 0;
    host::LinuxHostServices host{nullptr, [this] { ++terminations; }};
    UiInstance main{host, scheduler};
    UiInstance session{host, scheduler};
    std::unique_ptr<DesktopTabController> mainTabs;
    std::unique_ptr<DesktopTabController> sessionTabs;
};

TEST(TabFrameX11, DoubleClickMaximizesAndClosingHidesWithoutEndingTheProcess)
{
    RealWindows w;
    QWidget* mainWindow = w.main.window();
    QWidget* sessionWindow = w.session.window();

    // The room kept for the window buttons is part of the bar: a double click there maximizes.
    runCommand("xdotool mousemove --window " + xid(mainWindow) + " 40 14 click --repeat 2 --delay 80 1");
    EXPECT_TRUE(w.waitFor([&] { return maximizedByTheWindowManager(mainWindow); }))
        << runCommand("xprop -id " + xid(mainWindow) + " _NET_WM_STATE");

    // The session window: its tabs cleared, hidden, and window 0 told, which marks it hidden.
    runCommand("wmctrl -i -c " + xid(sessionWindow));
    EXPECT_TRUE(w.waitFor([&] { return !mapped(sessionWindow); }));
    EXPECT_EQ(w.sessionTabs->length(), 0);
    auto& manager = tarnwickWinManager(w.main);
    EXPECT_TRUE(w.waitFor([&] { return manager.inactiveWindows.contains(1); }));
    EXPECT_EQ(manager.activeWindows, std::set<int>{0});

    // The main window, the last one shown: hidden, and the process keeps running.
    runCommand("wmctrl -i -c " + xid(mainWindow));
    EXPECT_TRUE(w.waitFor([&] { return !mapped(mainWindow); }));
    EXPECT_FALSE(w.waitFor([&] { return w.terminations > 0; }, 1000)) << "no terminate asked";
    EXPECT_EQ(w.mainTabs->length(), 2) << "the main window keeps its tabs";
    EXPECT_TRUE(manager.activeWindows.empty());
}

} // namespace
} // namespace ui
