// The preview page places the demo peer's frame where the canvas says, for the view styles
// "adaptive" and "original", and follows the window's size.

#include "remote_preview_page.h"

#include <app_harness.h>
#include <control.h>
#include <screenshot.h>

#include <gtest/gtest.h>

#include <QImage>

namespace ui {
namespace {

// The demo peer in a window of the given size, the page where the tab frame puts it.
class PreviewWindow
{
public:
    PreviewWindow(QSize window, const char* viewStyle)
    {
        fixture.init("main");
        fixture.core.answer("sessionGetViewStyle", viewStyle);
        page = new RemotePreviewPage(*fixture.instance, "987654321", {}, fixture.instance->window());
        // The pointer in the middle of the window: the image that follows it stays centred.
        page->ffi().inputModel.lastPointerPosition = QPointF(window.width() / 2.0, (window.height() + 28) / 2.0);
        resize(window);
        fixture.instance->window()->show();
        fixture.scheduler->runUntilIdle();
        standin_core::stepDemoPeer(page->ffi().sessionId.toString());
        fixture.scheduler->runUntilIdle();
    }
    void resize(QSize window)
    {
        fixture.instance->window()->resize(window);
        page->setGeometry(1, 29, window.width() - 2, window.height() - 30);
        fixture.scheduler->runUntilIdle();
    }
    const CanvasModel& canvas() { return page->ffi().canvasModel; }
    QImage shown()
    {
        page->repaint();
        return page->grab().toImage();
    }

    testing::InstanceFixture fixture;
    RemotePreviewPage* page = nullptr;
};

// The demo frame's first bar is white, its last black, over the top two thirds.
void expectBarsBetween(const QImage& view, int left, int right, int row)
{
    EXPECT_EQ(view.pixel(left + 3, row), qRgb(255, 255, 255)) << left;
    EXPECT_EQ(view.pixel(right - 3, row), qRgb(0, 0, 0)) << right;
    if (left > 2) {
        EXPECT_NE(view.pixel(left - 2, row), qRgb(255, 255, 255)) << "nothing of the frame left of " << left;
    }
}

TEST(CanvasScreenshots, AdaptiveFitsTheFrameAndFollowsTheWindow)
{
    PreviewWindow w({1280, 736}, "adaptive");
    ASSERT_TRUE(w.page->ffi().imageModel.image());
    EXPECT_DOUBLE_EQ(w.canvas().scale, 706.0 / 720);
    EXPECT_NEAR(w.canvas().x, (1278 - 1280 * 706.0 / 720) / 2, 1e-9);
    EXPECT_EQ(w.canvas().y, 0);
    EXPECT_FALSE(w.canvas().imageOverflow.get());
    expectBarsBetween(w.shown(), 12, 1266, 100);
    testing::screenshot(*w.fixture.instance->window(), "demo_adaptive");

    w.resize({800, 600});
    EXPECT_DOUBLE_EQ(w.canvas().scale, 798.0 / 1280);
    EXPECT_EQ(w.canvas().x, 0);
    EXPECT_DOUBLE_EQ(w.canvas().y, (570 - 720 * 798.0 / 1280) / 2);
    const QImage smaller = w.shown();
    expectBarsBetween(smaller, 0, 798, 100);
    EXPECT_NE(smaller.pixel(400, 50), qRgb(0, 0, 255)) << "above the frame";
}

TEST(CanvasScreenshots, OriginalShowsTheMiddleOfTheFrameUnscaled)
{
    PreviewWindow w({1000, 600}, "original");
    ASSERT_TRUE(w.page->ffi().imageModel.image());
    EXPECT_EQ(w.canvas().scale, 1);
    EXPECT_EQ(w.canvas().x, -141);
    EXPECT_EQ(w.canvas().y, -75);
    EXPECT_TRUE(w.canvas().imageOverflow.get());
    const QImage view = w.shown();
    // Bars of 160 px from x = -141: the first ends at 19, the second (yellow) at 179.
    EXPECT_EQ(view.pixel(10, 100), qRgb(255, 255, 255));
    EXPECT_EQ(view.pixel(100, 100), qRgb(255, 255, 0));
    EXPECT_EQ(view.pixel(900, 100), qRgb(0, 0, 255)) << "the seventh bar, 819 to 979";
    EXPECT_EQ(view.pixel(990, 100), qRgb(0, 0, 0));
    testing::screenshot(*w.fixture.instance->window(), "demo_original");
}

} // namespace
} // namespace ui
