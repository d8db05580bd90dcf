/*
 * Checks the remote cursor at three depths: the computed placement, the image handed to a
 * recording paint device, and the pixels of the real widget. The recording device gives exact
 * target rectangles and the image's cache key, so zoom, scroll and fallback cases can be compared
 * with worked numbers. The rendering tests paint over a blue ground, where a red pixel can only be
 * the cursor.
 */
#include "cursor_paint.h"
#include "view_test_support.h"

#include <log_capture.h>
#include <ui_log.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace ui::remote_image {
namespace {

// The peer's 16 × 16 cursor, hot spot (4, 6), at remote (110, 220) on a display whose origin is
// (10, 20); the canvas at (30, 40), scale 2.
class CursorSession : public Session
{
public:
    // Without a shape the cursor model keeps no image, which leads to the default cursor.
    CursorSession(bool withShape = true)
    {
        if (withShape) {
            remoteCursor("7", QSize(16, 16), QPointF(4, 6), Qt::red);
        }
        auto& cursor = root->cursorModel;
        cursor.x = 110;
        cursor.y = 220;
        cursor.displayOriginX = 10;
        cursor.displayOriginY = 20;
        canvas({1000, 800}, 30, 40, 2);
    }
    // The one image drawn, with its target in view pixels; none when nothing was drawn.
    std::optional<RecordingEngine::Drawn> drawn(bool zoom)
    {
        RecordingDevice device;
        if (const auto drawing = remoteCursorDrawing(*root, zoom)) {
            QPainter painter(&device);
            paintRemoteCursor(painter, *drawing);
        }
        // Several images count as a failure just as none does.
        if (device.engine.images.size() != 1) {
            return std::nullopt;
        }
        return device.engine.images.front();
    }
};

TEST(RemoteCursorPaint, DrawsTheModelsImageZoomedOnlyWithZoomOrOriginal)
{
    struct Case
    {
        bool zoom;
        const char* viewStyle;
        QRectF target;
    };
    // Top-left ((110 - 10 - 4) × 2 + 30, (220 - 20 - 6) × 2 + 40) in every case.
    const Case cases[] = {
        {false, "adaptive", QRectF(222, 428, 16, 16)},
        {true, "adaptive", QRectF(222, 428, 32, 32)},
        {false, "original", QRectF(222, 428, 32, 32)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.viewStyle) + (c.zoom ? " zoom" : ""));
        CursorSession s;
        s.root->canvasModel.lastViewStyle.style = c.viewStyle;
        const auto drawn = s.drawn(c.zoom);
        ASSERT_TRUE(drawn);
        EXPECT_EQ(drawn->target, c.target);
        // The cursor model's own image, not a copy.
        EXPECT_EQ(drawn->cacheKey, s.root->cursorModel.image->cacheKey());
    }
}

TEST(RemoteCursorPaint, OriginalWithScrollBarsFollowsTheScrollFractions)
{
    CursorSession s;
    auto& canvas = s.root->canvasModel;
    canvas.lastViewStyle.style = "original";
    canvas.scrollStyle = ScrollStyle::scrollbar;
    // A negative offset means the picture is wider than the view, so x is taken from the scroll
    // fraction: 192 - 400 = -208. The y offset stays at 40, and 194 × 2 + 40 gives 428.
    canvas.x = -50;
    canvas.scrollX = 0.25;
    // The 800 px wide displays rectangle at scale 2, a quarter of it scrolled away; y keeps its
    // positive offset.
    const auto drawn = s.drawn(false);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->target, QRectF(96 * 2 - 1600 * 0.25, 428, 32, 32));

    const auto level = log::level();
    // The message is expected at debug level; the level is global, so the old one is put back at
    // the end for the tests that follow.
    log::setLevel(log::Level::Debug);
    testing::LogCapture captured;
    // With no displays there is no rectangle to place the cursor in, so nothing may be drawn.
    s.root->ffiModel.pi().displays.set({});
    EXPECT_FALSE(s.root->ffiModel.displaysRect());
    EXPECT_FALSE(s.drawn(false));
    EXPECT_GE(captured.count("unreachable! The displays rect is null."), 1u);
    log::setLevel(level);
}

TEST(RemoteCursorPaint, TheCursorMovesWithTheScrolledPicture)
{
    // "original" 800 × 600 in a 400 × 300 view with scroll bars; the 8 × 8 cursor at remote
    // (200, 150), hot spot (0, 0).
    Session s;
    s.frame(QImage(800, 600, QImage::Format_RGB32));
    s.remoteCursor("3", QSize(8, 8), QPointF(0, 0), Qt::red);
    s.root->cursorModel.x = 200;
    s.root->cursorModel.y = 150;
    s.canvas({400, 300}, -200, -150, 1, ScrollStyle::scrollbar);
    s.root->canvasModel.lastViewStyle.style = "original";
    QWidget window;
    window.resize(400, 300);
    ImagePaint view(*s.root, s.flags(), {}, false, &window);
    view.resize(400, 300);
    CursorPaint paint(*s.root, s.zoomCursor, &window);
    paint.resize(400, 300);
    // Called after the view exists, so the view's handler stores the scroll fractions before the
    // cursor reads them.
    paint.followScrollBarsOf(view);
    window.show();
    auto& area = view.scrollArea();
    // `setValue` emits at once, so the fractions are up to date without running an event loop.
    area.horizontalScrollBar()->setValue(100);
    area.verticalScrollBar()->setValue(50);
    // The scroll area moved the picture by (-100, -50): the cursor with it.
    const auto drawing = remoteCursorDrawing(*s.root, false);
    ASSERT_TRUE(drawing);
    // 200 - 100 and 150 - 50; the pixel of tolerance allows for rounding on the way through the
    // fractions.
    EXPECT_NEAR(drawing->placement.topLeft.x(), 100, 1);
    EXPECT_NEAR(drawing->placement.topLeft.y(), 100, 1);
    QImage shot(400, 300, QImage::Format_ARGB32);
    shot.fill(Qt::blue);
    // Leaves out the flag that draws the window background, so the blue stays wherever the widget
    // paints nothing.
    paint.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    // Three pixels inside the 8 × 8 cursor, so it hits even if the corner is a pixel off.
    EXPECT_EQ(shot.pixelColor(103, 103), QColor(Qt::red));
}

TEST(RemoteCursorPaint, BeforeAnyShapeTheDefaultCursorIsCentredOnThePoint)
{
    CursorSession s(false);
    const auto& fallback = *preDefaultCursor().image;
    const auto drawn = s.drawn(false);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->cacheKey, fallback.cacheKey());
    // Half the picture's size is the hot spot. It is scaled with the position while the picture,
    // without zoom, keeps its own size.
    const QPointF hot(fallback.width() / 2.0, fallback.height() / 2.0);
    EXPECT_EQ(drawn->target,
              QRectF((100 - hot.x()) * 2 + 30, (200 - hot.y()) * 2 + 40, fallback.width(), fallback.height()));
}

TEST(RemoteCursorPaint, TheWidgetPaintsTheCursorOnlyAndLetsInputThrough)
{
    Session s;
    s.remoteCursor("3", QSize(8, 8), QPointF(4, 6), Qt::red);
    s.root->cursorModel.x = 50;
    s.root->cursorModel.y = 60;
    s.canvas({300, 200}, 0, 0, 1);
    CursorPaint paint(*s.root, s.zoomCursor);
    paint.resize(300, 200);
    EXPECT_TRUE(paint.testAttribute(Qt::WA_TransparentForMouseEvents));
    QImage shot(300, 200, QImage::Format_ARGB32);
    shot.fill(Qt::blue);
    paint.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    // The 8 × 8 picture from (46, 54); the rest untouched.
    EXPECT_EQ(shot.pixelColor(46, 54), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(53, 61), QColor(Qt::red));
    // Just past the last covered pixel: 46 + 8 = 54 and 54 + 8 = 62.
    EXPECT_EQ(shot.pixelColor(54, 62), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(10, 10), QColor(Qt::blue));
}

} // namespace
} // namespace ui::remote_image
