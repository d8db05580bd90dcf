// The demo peer's frames through the texture path with its cursor over them, and the two built-in
// cursor pictures. <build>/screenshots/demo_texture.png and predefined_cursors.png.

#include "demo_preview_window.h"

#include <app_harness.h>
#include <control.h>
#include <cursor_model.h>
#include <ffi.h>
#include <screenshot.h>
#include <texture_view.h>
#include <theme.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>

#include <cstdlib>

namespace ui {
namespace {

class CursorScreenshots : public ::testing::Test
{
protected:
    CursorScreenshots()
    {
        ::setenv("VARNO_DEMO_TEXTURES", "1", 1);
        // The variable is already set at this point because opening the page also starts its
        // session.
        page = openDemoPreview(fixture);
        session = page->ffi().sessionId.toString();
        fixture.scheduler->runUntilIdle();
    }
    // Clears the variable so that later tests in the same process start without it.
    ~CursorScreenshots() override { ::unsetenv("VARNO_DEMO_TEXTURES"); }

    void step()
    {
        // A failed assertion here returns from this helper only; the calling test carries on.
        ASSERT_TRUE(standin_core::stepDemoPeer(session));
        // Scheduler tasks and Qt's posted events can each queue more of the other, so both are
        // drained in turn for three rounds, with no event loop running.
        for (int i = 0; i < 3; ++i) {
            fixture.scheduler->runUntilIdle();
            QCoreApplication::sendPostedEvents();
        }
    }

    testing::InstanceFixture fixture;
    RemotePreviewPage* page = nullptr;
    std::string session;
};

TEST_F(CursorScreenshots, DemoFramesThroughTheTextureAndItsCursor)
{
    for (int i = 0; i < 10; ++i) {
        step();
    }
    EXPECT_TRUE(page->ffi().imageModel.useTextureRender());
    EXPECT_FALSE(page->ffi().imageModel.image()) << "no frame came the plain way";
    // One display is in view, so syncTextures keeps a single view for it.
    EXPECT_EQ(page->findChildren<host::TextureView*>().size(), 1);
    const auto& cursor = page->ffi().cursorModel;
    ASSERT_TRUE(cursor.image);
    EXPECT_EQ(cursor.image->size(), QSize(32, 32));
    auto* overlay = page->findChild<QWidget*>("remoteCursor");
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_FALSE(testing::screenshot(*fixture.instance->window(), "demo_texture").empty());
    // Without a plain image the page's own paintEvent returns before it counts, so these frames
    // were counted by the event filter on the texture view.
    EXPECT_GT(page->paintedFrames(), 0);
}

TEST_F(CursorScreenshots, PredefinedCursors)
{
    QImage sheet(200, 100, QImage::Format_ARGB32);
    sheet.fill(QColor(240, 240, 240));
    QPainter painter(&sheet);
    // Each picture gets a 100 px column with 18 px margins: the first covers x 18 to 82, the
    // second 118 to 182.
    int left = 18;
    for (const PredefinedCursor* cursor : {&preForbiddenCursor(), &preDefaultCursor()}) {
        ASSERT_TRUE(cursor->image);
        EXPECT_EQ(cursor->image->size(), QSize(32, 32));
        // Twice their size, so the rims show.
        painter.drawImage(QRect(left, 18, 64, 64), *cursor->image);
        left += 100;
    }
    // Ends the drawing before the sheet is turned into a pixmap.
    painter.end();
    QLabel label;
    label.setPixmap(QPixmap::fromImage(sheet));
    label.resize(sheet.size());
    label.show();
    EXPECT_FALSE(testing::screenshot(label, "predefined_cursors").empty());
}

} // namespace
} // namespace ui
