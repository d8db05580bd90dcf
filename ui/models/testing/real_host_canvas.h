#pragma once

// A session canvas in the main window of the real Linux host, with window 0's method handler:
// its "bump_mouse" moves the pointer through Qt (false on the offscreen platform). The view and
// its bars are fakes of 1000 × 500 over content of 3000 × 1500; the fallback ticker is stepped
// by hand. Host answers come in real time, the instance's timers in virtual time.

#include "canvas_fakes.h"

#include <app_harness.h>
#include <ffi.h>
#include <linux_host_services.h>
#include <main_window_handler.h>
#include <platform_ffi.h>
#include <state_global.h>
#include <task_runner.h>

#include <gtest/gtest.h>

#include <QTest>

namespace ui::testing {

struct RealHostCanvas
{
    RealHostCanvas()
    {
        main.spawn(platformFFI(main).init("main"));
        scheduler->runUntilIdle();
        main.attachWindow(0);
        installMainWindowHandler(main);
        main.window()->resize(400, 300);
        main.mainWindowControl().show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(main.window()));
        stateGlobal(main).setFullscreen(true, false);
        canvas().attachViewport(&viewport);
        canvas().attachScrollAxes(&horizontal, &vertical);
        canvas().initializeEdgeScrollFallback([this](FrameTicker::Callback onTick) {
            auto made = std::make_unique<ManualFrameTicker>(std::move(onTick));
            ticker = made.get();
            return made;
        });
        canvas().updateSize();
        canvas().rearmEdgeScroll();
    }
    ~RealHostCanvas()
    {
        canvas().attachScrollAxes(nullptr, nullptr);
        canvas().attachViewport(nullptr);
    }

    CanvasModel& canvas() { return root->canvasModel; }
    // The pointer at view coordinates (x, y), after it entered well inside.
    void pointerTo(double x, double y)
    {
        auto done = startTask(main, [](CanvasModel& canvas, double x, double y) -> Task<bool> {
            co_await canvas.edgeScrollMouse(500, 250);
            co_await canvas.edgeScrollMouse(x, y);
            co_return true;
        }(canvas(), x, y));
        EXPECT_TRUE(pumpUntil(
            *scheduler, [&] { return done->has_value(); }, std::chrono::seconds(10)));
    }

    ScriptedCore core;
    std::shared_ptr<ManualScheduler> scheduler = makeCoreScheduler();
    host::LinuxHostServices host{nullptr, [] {}};
    UiInstance main{host, scheduler};
    std::shared_ptr<FFI> root = FFI::create(main);
    FakeViewport viewport{{1000, 500}};
    FakeScrollAxis horizontal{3000, 1000, 0};
    FakeScrollAxis vertical{1500, 500, 0};
    ManualFrameTicker* ticker = nullptr;
};

} // namespace ui::testing
