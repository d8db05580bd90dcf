#include "ffi.h"
#include "image_painter.h"

#include <app_harness.h>
#include <control.h>
#include <log_capture.h>
#include <platform_ffi.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ui {
namespace {

using testing::InstanceFixture;
using testing::LogCapture;

// Packed BGRA bytes of one opaque colour, 4 a pixel: 4 x 2 gives 32 bytes, and (0, 0, 255) is red.
std::vector<std::uint8_t> solid(int width, int height, std::uint8_t b, std::uint8_t g, std::uint8_t r)
{
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < width * height; ++i) {
        bytes.insert(bytes.end(), {b, g, r, 255});
    }
    return bytes;
}

class ImageModelTest : public ::testing::Test
{
protected:
    // Two 4 x 2 displays side by side, at x 100 and 104. Their size is what decodeAndUpdate
    // expects of a frame, and display 0's corner (100, 50) is the cursor origin the first-frame
    // test looks for.
    ImageModelTest()
    {
        fixture.init();
        root->id = "123456789";
        Display a;
        a.x = 100;
        a.y = 50;
        a.width = 4;
        a.height = 2;
        Display b = a;
        b.x = 104;
        root->ffiModel.pi().displays.set({a, b});
    }

    // Hands the core's frame of `display` to onRgba, as the session root does.
    void frame(int display, std::vector<std::uint8_t> bytes)
    {
        standin_core::setFrame(session, display, std::move(bytes));
        auto& binding = platformFFI(*fixture.instance);
        auto view = binding.getRgba(session, display, binding.getRgbaSize(session, display));
        ASSERT_TRUE(view);
        fixture.instance->spawn(model().onRgba(display, *view));
    }
    int releases(int display) { return standin_core::frameCounts(session, display).nexts; }
    // An opaque black pixel is 0xff000000, so 0 can stand for "no image" without being mistaken
    // for a solid frame.
    QRgb pixel() const { return root->imageModel.image() ? root->imageModel.image()->pixel(0, 0) : 0; }
    ImageModel& model() { return root->imageModel; }
    void run() { fixture.scheduler->runUntilIdle(); }

    // Declaration order matters: root is created from the fixture's instance and session is read
    // from root.
    InstanceFixture fixture;
    std::shared_ptr<FFI> root = FFI::create(*fixture.instance);
    const std::string session = root->sessionId.toString();
};

TEST_F(ImageModelTest, FirstFrameSetUpRunsOnceBeforeTheImageIsStoredAndToldAndAgainAfterNone)
{
    std::vector<std::pair<double, bool>> told; // the cursor's origin x, and whether an image was there
    QObject::connect(&model(), &RxBase::changed,
                     [&] { told.emplace_back(root->cursorModel.displayOriginX, model().image().has_value()); });
    frame(0, solid(4, 2, 0, 0, 255));
    run();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], std::make_pair(100.0, true)) << "the origin is set before the listeners hear";
    EXPECT_EQ(root->cursorModel.displayOriginY, 50);
    EXPECT_EQ(pixel(), qRgb(255, 0, 0));
    EXPECT_EQ(releases(0), 1);

    // Moves the origin off 100, so that a second run of the set-up would show by bringing it back.
    root->cursorModel.updateDisplayOrigin(0, 0);
    frame(0, solid(4, 2, 255, 0, 0));
    run();
    EXPECT_EQ(root->cursorModel.displayOriginX, 0) << "a later frame only replaces the image";
    EXPECT_EQ(pixel(), qRgb(0, 0, 255));

    told.clear();
    fixture.instance->spawn(model().update(std::nullopt));
    run();
    EXPECT_FALSE(model().image());
    EXPECT_TRUE(told.empty()) << "dropping the image tells nobody";
    frame(0, solid(4, 2, 0, 255, 0));
    run();
    EXPECT_EQ(root->cursorModel.displayOriginX, 100) << "the next frame is a first one again";
    // Three frames, three releases: update(none) dropped an image but held no buffer.
    EXPECT_EQ(releases(0), 3);
}

TEST_F(ImageModelTest, TwoFramesDecodedTogetherAreBothReleasedAndTheLastUpdateWins)
{
    // Display 0's decoding takes longer than display 1's.
    model().decoder = [this](std::span<const std::uint8_t> pixels, int width,
                             int height) -> Task<std::optional<QImage>> {
        auto image = decodeImageFromPixels(pixels, width, height, PixelFormat::bgra8888);
        // The frames are told apart by colour: red, display 0's, waits 20 and blue, display 1's,
        // waits 10.
        co_await fixture.instance->delay(image && image->pixel(0, 0) == qRgb(255, 0, 0) ? 20 : 10);
        co_return image;
    };
    frame(0, solid(4, 2, 0, 0, 255));
    frame(1, solid(4, 2, 255, 0, 0));
    // At 15 only the blue frame is done; the next advance reaches 25, past the red one's 20.
    fixture.scheduler->advance(15);
    EXPECT_EQ(pixel(), qRgb(0, 0, 255));
    EXPECT_EQ(releases(0), 0) << "held while it decodes";
    EXPECT_EQ(releases(1), 1);
    fixture.scheduler->advance(10);
    EXPECT_EQ(pixel(), qRgb(255, 0, 0)) << "one image whatever the display: the last update's";
    EXPECT_EQ(releases(0), 1);
    EXPECT_EQ(releases(1), 1);
}

TEST_F(ImageModelTest, TheReplacedImagesMemoryTakesTheFrameAfterNext)
{
    frame(0, solid(4, 2, 0, 0, 255));
    run();
    // constBits() does not detach, so reading the address leaves the image as it was. The memory
    // lives on as the spare, which makes the later comparison meaningful.
    const uchar* first = model().image()->constBits();
    frame(0, solid(4, 2, 255, 0, 0));
    run();
    const QImage shown = *model().image(); // a view's copy: that image is not reused
    frame(0, solid(4, 2, 0, 255, 0));
    run();
    EXPECT_EQ(model().image()->constBits(), first);
    EXPECT_EQ(pixel(), qRgb(0, 255, 0));
    // The spare is now the blue image, still shared with `shown`. isDetached() is false for it, so
    // this frame gets new memory instead of painting over the copy.
    frame(0, solid(4, 2, 0, 0, 255));
    run();
    EXPECT_NE(model().image()->constBits(), shown.constBits());
    EXPECT_EQ(shown.pixel(0, 0), qRgb(0, 0, 255)) << "the shared copy is untouched";
}

TEST_F(ImageModelTest, AShortBufferGivesNoImageAndOneRelease)
{
    LogCapture logs;
    // One row, 16 bytes, for a display two rows high.
    frame(0, solid(4, 1, 0, 0, 255));
    run();
    EXPECT_FALSE(model().image());
    EXPECT_EQ(releases(0), 1);
    EXPECT_EQ(logs.count("frame size mismatch: 4 x 2, 16 bytes"), 1u);
}

TEST_F(ImageModelTest, APeerSwitchDuringDecodingKeepsTheOldImage)
{
    frame(0, solid(4, 2, 0, 0, 255));
    run();
    model().decoder = [this](std::span<const std::uint8_t> pixels, int width,
                             int height) -> Task<std::optional<QImage>> {
        auto image = decodeImageFromPixels(pixels, width, height, PixelFormat::bgra8888);
        co_await fixture.instance->delay(10);
        co_return image;
    };
    frame(0, solid(4, 2, 255, 0, 0));
    // The switch must fall between the two reads of the id in decodeAndUpdate: the first has seen
    // 123456789, the second, after the delay, sees 555555555, and the blue image is dropped.
    root->id = "555555555";
    run();
    EXPECT_EQ(pixel(), qRgb(255, 0, 0));
    // The dropped frame's buffer is released too.
    EXPECT_EQ(releases(0), 2);
}

TEST_F(ImageModelTest, AFailureIsLoggedAndTheFrameStillReleased)
{
    LogCapture logs;
    model().decoder = [](std::span<const std::uint8_t>, int, int) -> Task<std::optional<QImage>> {
        throw std::runtime_error("decoder broke");
        // Not reached, but a co_return in the body is what makes this lambda a coroutine.
        co_return std::nullopt;
    };
    frame(1, solid(4, 2, 0, 0, 255));
    run();
    EXPECT_EQ(logs.count("onRgba error: decoder broke"), 1u);
    EXPECT_EQ(releases(1), 1);
}

TEST(ImageModel, PixelsInBothOrders)
{
    // Two pixels, with alpha as the fourth byte in both orders. The first byte, 10, is blue when
    // read as BGRA and red when read as RGBA.
    const std::vector<std::uint8_t> bytes = {10, 20, 30, 255, 1, 2, 3, 128};
    auto bgra = decodeImageFromPixels(bytes, 2, 1, PixelFormat::bgra8888);
    auto rgba = decodeImageFromPixels(bytes, 2, 1, PixelFormat::rgba8888);
    ASSERT_TRUE(bgra && rgba);
    EXPECT_EQ(bgra->pixel(0, 0), qRgba(30, 20, 10, 255));
    EXPECT_EQ(rgba->pixel(0, 0), qRgba(10, 20, 30, 255));
    EXPECT_EQ(qAlpha(bgra->pixel(1, 0)), 128);
    EXPECT_EQ(rgba->pixelColor(1, 0).red(), 1);
    LogCapture logs;
    // A zero width is refused before it can be a divisor. The next two fail on the row count: 8 /
    // 4 / 2 = 1 is below 2, and 8 / 4 over the largest int is 0, below 1.
    EXPECT_FALSE(decodeImageFromPixels(bytes, 0, 1, PixelFormat::bgra8888));
    EXPECT_FALSE(decodeImageFromPixels(bytes, 2, 2, PixelFormat::bgra8888));
    EXPECT_FALSE(decodeImageFromPixels(bytes, std::numeric_limits<int>::max(), 1, PixelFormat::bgra8888));
    EXPECT_EQ(logs.countPrefix("frame size mismatch: "), 3u);
}

TEST(ImageModel, PainterFilterAndPlacement)
{
    // The pairs sit around the limits: 1.0005 and 0.9995 still count as scale 1, and 10.0 is
    // medium because high begins above 10.
    const std::pair<double, FilterQuality> filters[] = {
        {1.0, FilterQuality::none},   {1.0005, FilterQuality::none}, {0.9995, FilterQuality::none},
        {1.5, FilterQuality::medium}, {0.5, FilterQuality::medium},  {10.0, FilterQuality::medium},
        {12.0, FilterQuality::high},
    };
    for (const auto& [scale, quality] : filters) {
        EXPECT_EQ(ImagePainter::filterQualityFor(scale), quality) << scale;
    }

    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // The target starts transparent, so an alpha of 0 afterwards means that nothing was drawn
    // there.
    auto paint = [&](const QImage* source, double x, double y, double scale) {
        QImage target(20, 20, QImage::Format_ARGB32);
        target.fill(Qt::transparent);
        QPainter painter(&target);
        ImagePainter(source, x, y, scale).paint(painter);
        return target;
    };
    // Truncated toward zero: (10.7, -3.2) draws at (10, -3), so only the image's last row shows.
    const QImage placed = paint(&image, 10.7, -3.2, 1);
    // The 4 x 4 image covers columns 10 to 13 and rows -3 to 0, so 9 and 14 lie just outside, as
    // does row 1.
    EXPECT_EQ(placed.pixel(10, 0), qRgb(255, 0, 0));
    EXPECT_EQ(placed.pixel(13, 0), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(placed.pixel(9, 0)), 0);
    EXPECT_EQ(qAlpha(placed.pixel(14, 0)), 0);
    EXPECT_EQ(qAlpha(placed.pixel(10, 1)), 0);
    // The canvas is scaled: (2, 1) at scale 2 covers view pixels 4..11 and 2..9.
    const QImage scaled = paint(&image, 2, 1, 2);
    EXPECT_EQ(scaled.pixel(4, 2), qRgb(255, 0, 0));
    EXPECT_EQ(scaled.pixel(11, 9), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(scaled.pixel(12, 9)), 0);
    for (const QImage& nothing :
         {paint(nullptr, 0, 0, 1), paint(&image, std::nan(""), 0, 1), paint(&image, 0, std::nan(""), 1)}) {
        EXPECT_EQ(qAlpha(nothing.pixel(1, 1)), 0);
    }
    ImagePainter one(&image, 0, 0, 1);
    ImagePainter other(&image, 0, 0, 1);
    // Repainting goes by the painter's identity, so equal fields do not spare it.
    EXPECT_TRUE(one.shouldRepaint(&other));
    EXPECT_FALSE(one.shouldRepaint(&one));
}

} // namespace
} // namespace ui
