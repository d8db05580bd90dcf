// The demo peer's two displays as the preview shows them: both in view (each through its
// texture), and the box when the one in view is unplugged. <build>/screenshots/demo_all_displays.png and
// display_unplugged.png.

#include "demo_preview_window.h"

#include <app_harness.h>
#include <control.h>
#include <dialog_manager.h>
#include <ffi.h>
#include <monitors.h>
#include <overlay_host.h>
#include <screenshot.h>
#include <session_shell_install.h>
#include <texture_view.h>
#include <theme.h>

#include <gtest/gtest.h>

#include <QApplication>

namespace ui {
namespace {

class DisplayScreenshots : public ::testing::Test
{
protected:
    DisplayScreenshots()
    {
        page = openDemoPreview(fixture);
        QApplication::setActiveWindow(fixture.instance->window());
        installRootOverlay(*fixture.instance);
        installSessionShell(*fixture.instance);
        session = page->ffi().sessionId.toString();
        fixture.scheduler->runUntilIdle();
    }

    void step()
    {
        ASSERT_TRUE(standin_core::stepDemoPeer(session));
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            fixture.scheduler->runUntilIdle();
            QCoreApplication::sendPostedEvents();
        }
    }
    PeerInfo& pi() { return page->ffi().ffiModel.pi(); }
    std::vector<std::int32_t> lastSwitch()
    {
        std::vector<std::int32_t> last;
        for (const auto& call : standin_core::calls()) {
            if (call.symbol == "wire_session_switch_display") {
                last = call.arguments.at(2).integers;
            }
        }
        return last;
    }

    testing::InstanceFixture fixture;
    RemotePreviewPage* page = nullptr;
    std::string session;
};

TEST_F(DisplayScreenshots, BothDisplaysAndAnUnpluggedOne)
{
    step();
    ASSERT_EQ(pi().displays.size(), 2u);
    EXPECT_EQ(pi().currentDisplay, 0);

    openMonitorInTheSameTab(page->ffi(), -1);
    settle();
    EXPECT_EQ(lastSwitch(), (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(pi().currentDisplay, -1);
    EXPECT_EQ(page->ffi().ffiModel.displaysRect(), QRectF(0, 0, 2304, 768));
    step();
    step();
    // Every display in view comes through its texture, each in its place side by side.
    const auto views = page->findChildren<host::TextureView*>();
    ASSERT_EQ(views.size(), 2) << "display 1 streams too";
    EXPECT_EQ(views[0]->geometry().top(), views[1]->geometry().top());
    EXPECT_NE(views[0]->geometry().left(), views[1]->geometry().left());
    EXPECT_FALSE(testing::screenshot(*fixture.instance->window(), "demo_all_displays").empty());
    EXPECT_GT(page->paintedFrames(), 0) << "the texture views' paints count";

    // Display 1 alone, then unplugged: the box, and display 0 again.
    openMonitorInTheSameTab(page->ffi(), 1);
    settle();
    step();
    EXPECT_EQ(lastSwitch(), std::vector<std::int32_t>{1});
    ASSERT_TRUE(standin_core::unplugDemoDisplay(session, 1));
    settle();
    step();
    EXPECT_EQ(lastSwitch(), std::vector<std::int32_t>{0});
    EXPECT_EQ(pi().displays.size(), 1u);
    EXPECT_EQ(pi().currentDisplay, 0);
    EXPECT_FALSE(testing::screenshot(*fixture.instance->window(), "display_unplugged").empty());
}

} // namespace
} // namespace ui
