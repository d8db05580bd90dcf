/*
 * Runs a whole preview session against the demo peer, from the first frame to the close, and
 * checks the decoded pixels as well as the painted page. The fixture's page starts the session in
 * its constructor, but a frame arrives only when a test calls step(), which keeps frame numbers
 * and positions exact. The frame helpers read the image model directly and so need a successful
 * step first, while shown() grabs what the page painted.
 */
#include "remote_preview_page.h"

#include <app_harness.h>
#include <control.h>
#include <screenshot.h>

#include <gtest/gtest.h>

#include <QImage>

#include <cstring>

namespace ui {
namespace {

using testing::InstanceFixture;

class DemoSession : public ::testing::Test
{
protected:
    DemoSession()
    {
        fixture.init("main");
        page = new RemotePreviewPage(*fixture.instance, "987654321", {}, fixture.instance->window());
        // The page where the tab frame puts it: below the tab bar, inside the window's border.
        fixture.instance->window()->resize(1280, 736);
        page->setGeometry(1, 29, 1278, 706);
        fixture.instance->window()->show();
        session = page->ffi().sessionId.toString();
        fixture.scheduler->runUntilIdle();
    }

    bool step()
    {
        const bool stepped = standin_core::stepDemoPeer(session);
        // Runs the work the step queued, so the image model is current when the caller looks at
        // it.
        fixture.scheduler->runUntilIdle();
        return stepped;
    }
    QImage shown()
    {
        page->repaint();
        return page->grab().toImage();
    }
    // The number is read from the first four bytes of the image, the place of its top left pixel.
    // There must be an image, as the pointer is not checked.
    std::uint32_t frameNumber() const
    {
        std::uint32_t n = 0;
        std::memcpy(&n, page->ffi().imageModel.image()->constBits(), sizeof n);
        return n;
    }
    // The left edge of the white square on the strip below the bars.
    int squareLeft() const
    {
        // Row 600 of the 720 lies below the bars, which end at row 480, so their white bar cannot
        // be taken for the square. The result is -1 if the row has no white pixel.
        const QImage& image = *page->ffi().imageModel.image();
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, 600) == qRgb(255, 255, 255)) {
                return x;
            }
        }
        return -1;
    }

    InstanceFixture fixture;
    RemotePreviewPage* page = nullptr;
    std::string session;
};

TEST_F(DemoSession, TheDemoPeersFramesShowInThePreview)
{
    EXPECT_EQ(fixture.core.callCount("sessionAddSync"), 1u);
    EXPECT_EQ(fixture.instance->registry().find<FFI>("987654321").get(), &page->ffi());
    EXPECT_FALSE(page->ffi().imageModel.image()) << "nothing moves until the test steps the peer";

    ASSERT_TRUE(step());
    ASSERT_TRUE(page->ffi().imageModel.image());
    EXPECT_EQ(page->ffi().imageModel.image()->size(), QSize(1280, 720));
    EXPECT_EQ(page->ffi().ffiModel.pi().displaysCount.get(), 2) << "the demo peer has two displays";
    EXPECT_EQ(frameNumber(), 0u);
    const int left = squareLeft();
    EXPECT_EQ(left, 0);
    EXPECT_EQ(standin_core::frameCounts(session, 0).nexts, 1) << "released once decoded";

    ASSERT_TRUE(step());
    EXPECT_EQ(frameNumber(), 1u);
    EXPECT_EQ(squareLeft(), left + 4) << "the square moves 4 px a frame";

    const QImage view = shown();
    testing::screenshot(*fixture.instance->window(), "demo_session");
    EXPECT_GT(page->paintedFrames(), 0);
    // Scaled to fit 1278 × 706: 1255 × 706, centred. The eight bars from white to black.
    const QRgb bars[] = {qRgb(255, 255, 255), qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(0, 255, 0),
                         qRgb(255, 0, 255),   qRgb(255, 0, 0),   qRgb(0, 0, 255),   qRgb(0, 0, 0)};
    const int offset = (1278 - 1255) / 2;
    for (int i = 0; i < 8; ++i) {
        // Samples the middle of each bar, away from edges that scaling may blend. With an offset
        // of 11, bar 0 is read at 11 + 78 = 89 and bar 7 at 11 + 1176 = 1187.
        const int x = offset + (2 * i + 1) * 1255 / 16;
        EXPECT_EQ(view.pixel(x, 60), bars[i]) << "bar " << i;
    }
}

TEST_F(DemoSession, ConnectingUntilTheFirstFrameAndClosingEndsTheSession)
{
    EXPECT_EQ(page->paintedFrames(), 0);
    (void)shown();
    EXPECT_EQ(page->paintedFrames(), 0) << "\"Connecting...\" is no frame";
    ASSERT_TRUE(step());
    // Deleting the page takes it out of its parent window, so the window will not delete it again.
    // The destructor only queues the close, which is why the scheduler has to run before the
    // checks.
    delete page;
    fixture.scheduler->runUntilIdle();
    EXPECT_EQ(fixture.core.callCount("sessionClose"), 1u);
    EXPECT_FALSE(fixture.instance->registry().find<FFI>("987654321"));
    EXPECT_FALSE(standin_core::stepDemoPeer(session)) << "the demo peer stopped with the session";
}

} // namespace
} // namespace ui
