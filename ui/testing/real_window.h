#pragma once

// The main window of an instance on the real Qt host (an X server with a window manager, see
// ui_x11_test_main), bound to the stand-in core; its clock is virtual. Shown and decorated when
// the constructor returns.

#include "app_harness.h"
#include "x11_tools.h"

#include <linux_host_services.h>
#include <platform_ffi.h>

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

namespace ui::testing {

struct RealWindow
{
    RealWindow()
    {
        instance.spawn(platformFFI(instance).init("main"));
        scheduler->runUntilIdle();
        instance.attachWindow(0);
        instance.window()->resize(640, 400);
        instance.mainWindowControl().show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(instance.window()));
        EXPECT_TRUE(waitForDecoration(instance.window())) << "the window manager framed the window";
    }

    host::Rect bounds() { return instance.mainWindowControl().bounds(); }

    ScriptedCore core;
    std::shared_ptr<ManualScheduler> scheduler = makeCoreScheduler();
    // A window the instance asks for (a session's toolbar panel) is not started.
    host::LinuxHostServices host{[](int, char**) { return 0; }, {}};
    UiInstance instance{host, scheduler};
};

} // namespace ui::testing
