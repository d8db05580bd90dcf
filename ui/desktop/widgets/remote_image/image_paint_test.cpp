#include "image_paint.h"

#include <app_harness.h>
#include <ffi.h>
#include <task_runner.h>
#include <texture_registry.h>

#include <gtest/gtest.h>

#include <QPaintEngine>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QWheelEvent>

#include <cstring>

namespace ui::remote_image {
namespace {

// A paint device that records the images handed to it instead of drawing them, so a test sees
// whose memory was drawn.
class RecordingEngine final : public QPaintEngine
{
public:
    struct Drawn
    {
        qint64 cacheKey;
        const uchar* bits;
        QRectF target;
    };
    std::vector<Drawn> images;

    // Every feature, so the painter hands transformed images over as they are.
    RecordingEngine()
        : QPaintEngine(AllFeatures)
    {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF& r, const QImage& image, const QRectF&, Qt::ImageConversionFlags) override
    {
        images.push_back({image.cacheKey(), image.constBits(), state->transform().mapRect(r)});
    }
    Type type() const override { return User; }
};

class RecordingDevice final : public QPaintDevice
{
public:
    RecordingEngine engine;
    QPaintEngine* paintEngine() const override { return const_cast<RecordingEngine*>(&engine); }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 4000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 1;
        }
    }
};

class Session
{
public:
    Session()
    {
        fixture.init("main");
        Display d;
        d.width = 800;
        d.height = 600;
        root->ffiModel.pi().displays.set({d});
        root->ffiModel.pi().currentDisplay = 0;
    }
    void frame(QImage image)
    {
        fixture.instance->spawn(root->imageModel.update(std::move(image)));
        fixture.scheduler->runUntilIdle();
    }
    // The view size, the offset and the scale the canvas model would have computed.
    void canvas(QSizeF size, double x, double y, double scale, ScrollStyle style = ScrollStyle::scrollauto)
    {
        auto& c = root->canvasModel;
        c.size = size;
        c.x = x;
        c.y = y;
        c.scale = scale;
        c.scrollStyle = style;
        c.imageOverflow.set(x < 0 || y < 0);
    }

    testing::InstanceFixture fixture;
    std::shared_ptr<FFI> root = FFI::create(*fixture.instance);
    Rx<bool> cursorOverImage{false};
};

TEST(RemoteImageNoCopy, FramePaintsTheImageModelsImage)
{
    Session s;
    QImage frame(800, 600, QImage::Format_RGB32);
    frame.fill(Qt::darkCyan);
    s.frame(frame);
    for (const auto style : {ScrollStyle::scrollauto, ScrollStyle::scrollbar}) {
        // An offset layout and, overflowing with scroll bars, the scroll area's.
        s.canvas({1000, 500}, 100, style == ScrollStyle::scrollbar ? -50 : 0, 1, style);
        ImagePaint view(*s.root, s.cursorOverImage, nullptr);
        view.resize(1000, 500);
        view.relayout();
        EXPECT_EQ(view.layout(), style == ScrollStyle::scrollbar ? PictureLayout::scrollBars : PictureLayout::offset);
        RecordingDevice device;
        {
            QPainter painter(&device);
            view.paintPicture(painter);
        }
        ASSERT_EQ(device.engine.images.size(), 1u);
        const auto& model = *s.root->imageModel.image();
        EXPECT_EQ(device.engine.images[0].cacheKey, model.cacheKey());
        EXPECT_EQ(device.engine.images[0].bits, model.constBits());
        // The offset layout's x, the scroll layout's centring spacer: both 100.
        EXPECT_EQ(device.engine.images[0].target.topLeft(), QPointF(100, 0));
    }
}

TEST(RemoteImageNoCopy, TextureBoxesPaintFromTheirSinks)
{
    Session s;
    Display left;
    left.width = 400;
    left.height = 300;
    Display right = left;
    right.x = 400;
    s.root->ffiModel.pi().displays.set({left, right});
    s.root->ffiModel.pi().currentDisplay = -1;
    host::SinkTextureRegistry registry;
    std::vector<const uchar*> sinkBits;
    for (int i = 0; i < 2; ++i) {
        ASSERT_GE(registry.create(i), 0);
        auto sink = registry.sinkOf(i);
        ASSERT_TRUE(sink);
        std::int32_t stride = 0;
        auto* bytes = sink->acquire(400, 300, &stride);
        std::memset(bytes, 0x40 * (i + 1), std::size_t(stride) * 300);
        sink->present();
        sink->paintLatest([&](const QImage& f) { sinkBits.push_back(f.constBits()); });
        s.root->textureModel.ensureControl(i).textureId.set(i);
    }
    s.canvas({1000, 500}, 10, 20, 1);
    ImagePaint view(*s.root, s.cursorOverImage, &registry);
    view.resize(1000, 500);
    view.relayout();
    RecordingDevice device;
    {
        QPainter painter(&device);
        view.paintPicture(painter);
    }
    ASSERT_EQ(device.engine.images.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(device.engine.images[i].bits, sinkBits[i]) << i;
        EXPECT_EQ(device.engine.images[i].target, QRectF(10 + 400.0 * double(i), 20, 400, 300)) << i;
    }
}

// 800 × 600 at scale 2 in a 1000 × 500 view: both axes overflow.
class ScrollingView
{
public:
    ScrollingView()
    {
        QImage frame(800, 600, QImage::Format_RGB32);
        frame.fill(Qt::gray);
        s.frame(frame);
        s.canvas({1000, 500}, -300, -350, 2, ScrollStyle::scrollbar);
        view = std::make_unique<ImagePaint>(*s.root, s.cursorOverImage, nullptr);
        view->onWheelOverImage = [this](QWheelEvent&) { ++wheelsToPeer; };
        view->resize(1000, 500);
        view->relayout();
        view->show();
    }
    QScrollBar& vertical() { return *view->scrollArea().verticalScrollBar(); }
    QScrollBar& horizontal() { return *view->scrollArea().horizontalScrollBar(); }
    // A wheel turn over the picture, which the picture leaves to the viewport below it (a sent
    // wheel event does not propagate, so it goes to the viewport directly).
    void wheel()
    {
        auto* viewport = view->scrollArea().viewport();
        const QPointF at(200, 200);
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &event);
    }

    Session s;
    int wheelsToPeer = 0;
    std::unique_ptr<ImagePaint> view;
};

TEST(RemoteImageScroll, OverThePictureWheelAndDragGoToThePeer)
{
    ScrollingView v;
    ASSERT_EQ(v.view->layout(), PictureLayout::scrollBars);
    EXPECT_EQ(v.view->picture().size(), QSize(1600, 1200));
    EXPECT_EQ(v.view->scrollArea().verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(v.view->scrollArea().horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(v.view->scrollArea().widgetResizable(), false);
    EXPECT_EQ(v.vertical().style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, &v.vertical()), 1);

    v.s.cursorOverImage.set(true);
    int movesSeen = 0;
    struct Counter : QObject
    {
        int* moves;
        explicit Counter(int* m)
            : moves(m)
        {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::MouseMove) {
                ++*moves;
            }
            return false;
        }
    } counter(&movesSeen);
    v.view->picture().installEventFilter(&counter);
    v.wheel();
    QTest::mousePress(&v.view->picture(), Qt::LeftButton, {}, QPoint(300, 300));
    QTest::mouseMove(&v.view->picture(), QPoint(200, 100));
    QTest::mouseRelease(&v.view->picture(), Qt::LeftButton, {}, QPoint(200, 100));
    v.view->picture().removeEventFilter(&counter);
    EXPECT_EQ(v.wheelsToPeer, 1);
    EXPECT_GE(movesSeen, 1);
    EXPECT_EQ(v.vertical().value(), 0);
    EXPECT_EQ(v.horizontal().value(), 0);
    EXPECT_EQ(v.s.root->canvasModel.scrollY, 0);
}

TEST(RemoteImageScroll, OutsideThePictureTheAreaScrollsAndStoresTheFractions)
{
    ScrollingView v;
    v.s.cursorOverImage.set(false);
    v.wheel();
    EXPECT_EQ(v.wheelsToPeer, 0);
    EXPECT_GT(v.vertical().value(), 0);
    auto& canvas = v.s.root->canvasModel;
    const double bar = v.vertical().value();
    EXPECT_DOUBLE_EQ(canvas.scrollY, bar / (v.vertical().maximum() + v.vertical().pageStep()));

    v.horizontal().setValue(v.horizontal().maximum());
    EXPECT_DOUBLE_EQ(canvas.scrollX,
                     double(v.horizontal().maximum()) / (v.horizontal().maximum() + v.horizontal().pageStep()));
    // The canvas model reads the bars as its axes.
    EXPECT_EQ(canvas.verticalScrollController()->extentBefore(), bar);
    EXPECT_EQ(canvas.verticalScrollController()->extentInside(), v.vertical().pageStep());
}

TEST(RemoteImageScroll, AnAxisThatFitsIsCentredAndDoesNotScroll)
{
    Session s;
    QImage frame(800, 900, QImage::Format_RGB32);
    s.frame(frame);
    Display d;
    d.width = 800;
    d.height = 900;
    s.root->ffiModel.pi().displays.set({d});
    s.canvas({1001, 600}, 100, -150, 1, ScrollStyle::scrollbar);
    ImagePaint view(*s.root, s.cursorOverImage, nullptr);
    view.resize(1001, 600);
    view.relayout();
    EXPECT_EQ(view.scrollArea().horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(view.scrollArea().verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(view.picture().size(), QSize(1001, 900));
    RecordingDevice device;
    {
        QPainter painter(&device);
        view.paintPicture(painter);
    }
    ASSERT_EQ(device.engine.images.size(), 1u);
    EXPECT_EQ(device.engine.images[0].target.topLeft(), QPointF(100, 0));
    EXPECT_FALSE(s.root->canvasModel.horizontalScrollController()->attached());
    EXPECT_TRUE(s.root->canvasModel.verticalScrollController()->attached());
}

} // namespace
} // namespace ui::remote_image
