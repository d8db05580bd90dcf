// The screen adjustor on a real X server with openbox: the window's frame and view as the Qt
// multi-window facility reads them from the decorated window, compared with what xwininfo reports,
// and the fit the adjustor sets, read back from the X server.

#include "screen_adjustor.h"

#include <app_harness.h>
#include <canvas_view.h>
#include <ffi.h>
#include <linux_host_services.h>
#include <platform_ffi.h>
#include <shared_states.h>
#include <state_global.h>
#include <x11_tools.h>

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

namespace ui {
namespace {

using testing::clientOf;
using testing::frameOf;
using testing::waitForDecoration;
using testing::waitForReal;

// The session's view is the window's whole content.
class WindowViewport final : public CanvasViewport
{
public:
    explicit WindowViewport(QWidget& window)
        : m_window(window)
    {}
    QSizeF logicalSize() const override { return m_window.size(); }
    double devicePixelRatio() const override { return 1; }

private:
    QWidget& m_window;
};

// The main window of an instance on the real Qt host, showing one 640 x 400 remote display
// unscaled in a remote-desktop session.
struct RealWindow
{
    RealWindow()
    {
        instance.spawn(platformFFI(instance).init("main"));
        scheduler->runUntilIdle();
        instance.attachWindow(0);
        instance.window()->resize(500, 300);
        instance.window()->move(200, 150);
        instance.mainWindowControl().show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(instance.window()));
        EXPECT_TRUE(waitForDecoration(instance.window())) << "the window manager framed the window";
        RemoteCountState::init(instance.registry());
        Display d;
        d.width = 640;
        d.height = 400;
        root->ffiModel.pi().displays.set({d});
        root->ffiModel.pi().currentDisplay = 0;
        root->canvasModel.attachViewport(&viewport);
        core.setOption("session," + root->sessionId.toString(), "view_style", "original");
    }
    ~RealWindow() { root->canvasModel.attachViewport(nullptr); }

    testing::ScriptedCore core;
    std::shared_ptr<ManualScheduler> scheduler = testing::makeCoreScheduler();
    host::LinuxHostServices host{nullptr, {}};
    UiInstance instance{host, scheduler};
    std::shared_ptr<FFI> root = FFI::create(instance);
    WindowViewport viewport{*instance.window()};
    std::shared_ptr<ScreenAdjustor> adjustor = ScreenAdjustor::create(root, {});
};

TEST(ScreenAdjustorX11, TheFrameOfTheDecoratedWindowAndTheFit)
{
    RealWindow w;
    QWidget* window = w.instance.window();
    auto frame = w.host.multiWindow().frame(0);
    ASSERT_TRUE(frame);
    const QRect decorated = frameOf(window);
    const QRect client = clientOf(window);
    ASSERT_GT(decorated.height(), client.height()) << "openbox decorates the window";
    // The facility's frame is the decorated frame's corner with the content's size, so the
    // overhead over the view is what the window adds inside that: nothing here.
    EXPECT_EQ(QPoint(int(frame->x), int(frame->y)), decorated.topLeft());
    EXPECT_EQ(QSize(int(frame->width), int(frame->height)), client.size());
    EXPECT_EQ(frame->width - w.viewport.logicalSize().width(), 0);
    EXPECT_EQ(frame->height - w.viewport.logicalSize().height(), 0);

    bool canAdjust = false;
    w.instance.spawn([](std::shared_ptr<ScreenAdjustor> a, bool& out) -> Task<void> {
        out = co_await a->isWindowCanBeAdjusted();
    }(w.adjustor, canAdjust));
    w.scheduler->runUntilIdle();
    EXPECT_TRUE(canAdjust);
    w.instance.spawn(w.adjustor->doAdjustWindow());
    w.scheduler->runUntilIdle();
    const auto& state = stateGlobal(w.instance);
    const QSize fitted(640 + 2 * int(state.windowBorderWidth.get()),
                       400 + state.tabBarHeight() + 2 * int(state.windowBorderWidth.get()));
    EXPECT_TRUE(waitForReal([&] { return clientOf(window).size() == fitted; }))
        << "the client area is " << clientOf(window).width() << " x " << clientOf(window).height()
        << ": the remote size plus the margins";
}

} // namespace
} // namespace ui
