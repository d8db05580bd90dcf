/*
 * Checks the layout rules with worked numbers, without widgets or a session. Most tests run a
 * table of inputs and expected results through one function; the cursor placement test instead
 * changes a single input step by step. Expected values are mostly exact, since the inputs were
 * picked to give whole pixels. The missing displays rectangle is also checked through the log line
 * it leaves.
 */
#include "remote_image_layout.h"

#include <log_capture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ui::remote_image {
namespace {

// Feeds the guards for a display scale and a layout width that are not numbers.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(RemoteImageLayout, RendererAndLayoutChoice)
{
    struct Case
    {
        bool useTexture;
        int display;
        Renderer renderer;
    };
    // All four pairs of the flag with display 0 or -1: only an unset flag with a single display
    // gives the decoded frame.
    for (const auto c : {Case{false, 0, Renderer::decodedFrame}, Case{true, 0, Renderer::textures},
                         Case{false, -1, Renderer::textures}, Case{true, -1, Renderer::textures}}) {
        EXPECT_EQ(chooseRenderer(c.useTexture, c.display), c.renderer) << c.useTexture << " " << c.display;
    }
    struct LayoutCase
    {
        bool overflow;
        ScrollStyle style;
        PictureLayout layout;
    };
    // The last row keeps the scroll-bar style but drops the overflow, so the style alone must not
    // bring in the scroll area.
    for (const auto c : {LayoutCase{true, ScrollStyle::scrollauto, PictureLayout::offset},
                         LayoutCase{true, ScrollStyle::scrollbar, PictureLayout::scrollBars},
                         LayoutCase{true, ScrollStyle::scrolledge, PictureLayout::scrollBars},
                         LayoutCase{false, ScrollStyle::scrollbar, PictureLayout::offset}}) {
        EXPECT_EQ(chooseLayout(c.overflow, c.style), c.layout) << toString(c.style) << " " << c.overflow;
    }
}

TEST(RemoteImageLayout, LinuxHighDensityDisplaysKeepTheirTopLeftAtTheCanvasOffset)
{
    struct Case
    {
        bool linuxPeer;
        double displayScale;
        bool camera;
        double drawScale;
    };
    const QPointF offset(40, 30);
    // The canvas scale is 1.5 throughout. Only the first row is corrected, 1.5 / 2 = 0.75; the
    // others escape through a scale below 1, NaN, a peer that isn't Linux, and the camera form.
    for (const auto c : {Case{true, 2, false, 0.75}, Case{true, 0.5, false, 1.5}, Case{true, kNaN, false, 1.5},
                         Case{false, 2, false, 1.5}, Case{true, 2, true, 1.5}}) {
        SCOPED_TRACE(c.displayScale);
        const auto placed = offsetFramePlacement(offset, 1.5, QSizeF(800, 600), c.linuxPeer, c.displayScale, c.camera);
        // Offsets such as 40 / 0.75 have no exact binary value, so these checks allow for
        // rounding.
        EXPECT_DOUBLE_EQ(placed.scale, c.drawScale);
        // The painter scales by s' and draws at (x, y): the top-left lands at x·s', y·s'.
        EXPECT_DOUBLE_EQ(placed.imageOffset.x() * placed.scale, offset.x());
        EXPECT_DOUBLE_EQ(placed.imageOffset.y() * placed.scale, offset.y());
        EXPECT_EQ(placed.box, QSizeF(800, 600));
    }
    // One zero or negative side is enough to empty the box, even when the other side is valid.
    EXPECT_TRUE(offsetFramePlacement(offset, 1, QSizeF(0, 600), false, 1, false).box.isEmpty());
    EXPECT_TRUE(offsetFramePlacement(offset, 1, QSizeF(800, -1), false, 1, false).box.isEmpty());
}

TEST(RemoteImageLayout, CrossScrollCentresWhatFitsAndScrollsWhatOverflows)
{
    struct Case
    {
        QSizeF layout;
        QSizeF content;
        CrossScrollLayout expected;
    };
    // The odd width shows the truncation: (1001 - 800) / 2 = 100.5 becomes 100. The third row
    // centres its height by (1000 - 900) / 2 = 50 while its width scrolls, so the axes are decided
    // separately. In the last row the NaN width neither scrolls nor gets a spacer.
    const Case cases[] = {
        {QSizeF(1001, 600), QSizeF(800, 900), {100, 0, false, true}},
        {QSizeF(600, 400), QSizeF(800, 900), {0, 0, true, true}},
        {QSizeF(600, 1000), QSizeF(800, 900), {0, 50, true, false}},
        {QSizeF(kNaN, 600), QSizeF(800, 900), {0, 0, false, true}},
    };
    for (const auto& c : cases) {
        const auto got = crossScrollLayout(c.layout, c.content);
        EXPECT_EQ(got.leftSpacer, c.expected.leftSpacer);
        EXPECT_EQ(got.topSpacer, c.expected.topSpacer);
        EXPECT_EQ(got.horizontalScroll, c.expected.horizontalScroll);
        EXPECT_EQ(got.verticalScroll, c.expected.verticalScroll);
    }
}

TEST(RemoteImageLayout, TextureBoxesForEveryDisplayArePlacedFromTheirPositions)
{
    // The second display starts above the first, so the rectangle's top is -200 and the first box
    // moves down: (0 + 200) * 0.5 + 20 = 120.
    const std::vector<DisplayGeometry> displays{{0, 0, 1920, 1080, 1}, {1920, -200, 1280, 1024, 2}};
    const QRectF rect(0, -200, 3200, 1280);
    const auto boxes = textureBoxes(displays, -1, rect, QPointF(10, 20), 0.5, true, false);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].controlIndex, 0);
    EXPECT_EQ(boxes[0].rect, QRectF(10, 120, 960, 540));
    EXPECT_EQ(boxes[1].controlIndex, 1);
    // The Linux display of scale 2 gets its own half scale.
    EXPECT_EQ(boxes[1].rect, QRectF(970, 20, 320, 256));

    // A single display keeps its own control index, 1 here, although its box is first in the list.
    const auto one = textureBoxes(displays, 1, rect, QPointF(0, 0), 1, false, false);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].controlIndex, 1);
    EXPECT_TRUE(textureBoxes(displays, -1, std::nullopt, QPointF(), 1, false, false).empty());
}

TEST(RemoteCursorChoice, FiveOrderedRulesAndTheCameraPointer)
{
    // The flags are filled in by position, so the rows depend on the field order of `CursorFlags`.
    struct Case
    {
        CursorFlags flags;
        LocalCursor expected;
    };
    // Rows set flags of later rules too, to prove the order: the first has embedded and relative
    // mode on but is not over the image, the third is hidden although the keyboard is off, and the
    // last is disabled although the remote cursor moved.
    const Case cases[] = {
        {{false, true, true, true, false}, LocalCursor::deferred},
        {{true, true, false, true, false}, LocalCursor::hidden},
        {{true, false, true, false, false}, LocalCursor::hidden},
        {{true, false, false, true, true}, LocalCursor::hidden},
        {{true, false, false, true, false}, LocalCursor::custom},
        {{true, false, false, false, true}, LocalCursor::disabled},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chooseLocalCursor(c.flags, false), c.expected);
        EXPECT_EQ(chooseLocalCursor(c.flags, true), LocalCursor::defaultPointer);
    }
    EXPECT_EQ(cursorScale(true, false, 2.5), 2.5);
    EXPECT_EQ(cursorScale(false, true, 2.5), 2.5);
    EXPECT_EQ(cursorScale(false, false, 2.5), 1.0);
}

TEST(RemoteCursorPaint, PlacementFollowsThePictureAndZoomsOnlyWhenAsked)
{
    // The same inputs are changed from step to step, so each check relies on the values left by
    // those before it.
    RemoteCursorInputs in;
    in.hotSpot = QPointF(4, 6);
    in.position = QPointF(110, 220);
    in.displayOrigin = QPointF(10, 20);
    in.canvasX = 30;
    in.canvasY = 40;
    in.canvasScale = 2;

    auto placed = placeRemoteCursor(in);
    ASSERT_TRUE(placed);
    // 100 and 200 are the position less the display origin. The position follows the canvas scale,
    // giving (222, 428), while the cursor itself stays at scale 1.
    EXPECT_EQ(placed->topLeft, QPointF((100 - 4) * 2 + 30, (200 - 6) * 2 + 40));
    EXPECT_EQ(placed->scale, 1.0);
    in.zoomCursor = true;
    EXPECT_EQ(placeRemoteCursor(in)->scale, 2.0);

    // "original" with the scroll bars: the scroll fractions, not the offset, place the picture.
    in.zoomCursor = false;
    in.viewOriginal = true;
    in.scrollStyle = ScrollStyle::scrollbar;
    // Only x is negative, so only x is taken from the scroll fraction: 192 - 500 = -308. The y
    // offset of 40 is kept.
    in.canvasX = -50;
    in.canvasY = 40;
    in.scrollX = 0.25;
    in.displaysRect = QRectF(0, 0, 1000, 800);
    placed = placeRemoteCursor(in);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->topLeft, QPointF((100 - 4) * 2 - 1000 * 2 * 0.25, (200 - 6) * 2 + 40));
    EXPECT_EQ(placed->scale, 2.0);

    // The log level outlives this test, so it is saved here and put back below. Only EXPECT checks
    // stand in between, because a failing ASSERT would return before the level is restored.
    const auto level = log::level();
    log::setLevel(log::Level::Debug);
    testing::LogCapture captured;
    in.displaysRect.reset();
    EXPECT_FALSE(placeRemoteCursor(in));
    // Matches the message word for word; a new wording has to change in both places.
    EXPECT_EQ(captured.count("unreachable! The displays rect is null."), 1u);
    log::setLevel(level);

    EXPECT_EQ(defaultCursorHotSpot(QSizeF(32, 24)), QPointF(16, 12));
}

} // namespace
} // namespace ui::remote_image
