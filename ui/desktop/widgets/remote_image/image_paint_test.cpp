#include "cursor_paint.h"
#include "image_paint.h"
#include "view_test_support.h"

#include <cursor_registry.h>
#include <fake_cursor_registry.h>
#include <texture_registry.h>

#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>
#include <thread>

namespace ui::remote_image {
namespace {

TEST(RemoteImageNoCopy, FramePaintsTheImageModelsImage)
{
    Session s;
    QImage frame(800, 600, QImage::Format_RGB32);
    frame.fill(Qt::darkCyan);
    s.frame(frame);
    for (const auto style : {ScrollStyle::scrollauto, ScrollStyle::scrollbar}) {
        // An offset layout and, overflowing with scroll bars, the scroll area's.
        s.canvas({1000, 500}, 100, style == ScrollStyle::scrollbar ? -50 : 0, 1, style);
        ImagePaint view(*s.root, s.flags(), {});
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
    s.twoDisplaysSideBySide();
    host::SinkTextureRegistry registry;
    std::vector<const uchar*> sinkBits;
    for (int i = 0; i < 2; ++i) {
        ASSERT_GE(registry.create(i), 0);
        auto sink = registry.sinkOf(i);
        ASSERT_TRUE(sink);
        presentFrame(*sink, 0x40 * (i + 1));
        sink->paintLatest([&](const QImage& f) { sinkBits.push_back(f.constBits()); });
        s.root->textureModel.ensureControl(i).textureId.set(i);
    }
    s.canvas({1000, 500}, 10, 20, 1);
    ImagePaint view(*s.root, s.flags(), {&registry, nullptr});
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

TEST(RemoteImageNoCopy, AGpuControlPaintsFromTheGpuRegistry)
{
    Session s;
    s.root->ffiModel.pi().currentDisplay = -1;
    host::SinkTextureRegistry pixelBuffers;
    host::SinkTextureRegistry gpu;
    // The same key open in both registries, with different frames.
    pixelBuffers.create(1);
    gpu.create(1);
    presentFrame(*pixelBuffers.sinkOf(1), 0x10);
    presentFrame(*gpu.sinkOf(1), 0x20);
    const uchar* gpuBits = nullptr;
    gpu.sinkOf(1)->paintLatest([&](const QImage& f) { gpuBits = f.constBits(); });
    auto& control = s.root->textureModel.ensureControl(0);
    control.setGpuTextureId(1);
    control.setTextureType(true);
    s.canvas({1000, 500}, 0, 0, 1);
    ImagePaint view(*s.root, s.flags(), {&pixelBuffers, &gpu});
    view.resize(1000, 500);
    RecordingDevice device;
    {
        QPainter painter(&device);
        view.paintPicture(painter);
    }
    ASSERT_EQ(device.engine.images.size(), 1u);
    EXPECT_EQ(device.engine.images[0].bits, gpuBits);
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
        view = std::make_unique<ImagePaint>(*s.root, s.flags(), TextureRegistries{});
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

// The bars are 12 px grey thumbs with round ends on nothing, with no arrows: at either end of the
// range the thumb touches that end of the bar.
TEST(RemoteImageScroll, TheBarsAreRoundGreyThumbsWithNoArrows)
{
    ScrollingView v;
    QCoreApplication::processEvents();
    const QColor kGrey(128, 128, 128);
    for (QScrollBar* bar : {&v.vertical(), &v.horizontal()}) {
        const bool vertical = bar->orientation() == Qt::Vertical;
        SCOPED_TRACE(vertical ? "vertical" : "horizontal");
        ASSERT_TRUE(bar->isVisible());
        EXPECT_EQ(vertical ? bar->width() : bar->height(), 12);
        const int length = vertical ? bar->height() : bar->width();
        for (const int value : {bar->minimum(), bar->maximum()}) {
            bar->setValue(value);
            QImage image(bar->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            bar->render(&image, {}, {}, QWidget::DrawChildren);
            const auto at = [&](int along, int across) {
                return vertical ? image.pixelColor(across, along) : image.pixelColor(along, across);
            };
            // The thumb's length: pageStep / (range + pageStep) of the bar's, or the style's least.
            const int thumb = std::max(int(qint64(bar->pageStep()) * length / (bar->maximum() + bar->pageStep())),
                                       bar->style()->pixelMetric(QStyle::PM_ScrollBarSliderMin, nullptr, bar));
            const int start = value == bar->minimum() ? 0 : length - thumb;
            EXPECT_EQ(at(start + thumb / 2, 6), kGrey);
            EXPECT_EQ(at(start + 6, 0), kGrey);
            EXPECT_EQ(at(start + 6, 11), kGrey);
            // Round ends: the thumb's corners stay clear.
            EXPECT_EQ(at(start, 0).alpha(), 0);
            EXPECT_EQ(at(start + thumb - 1, 11).alpha(), 0);
            // Nothing beside the thumb.
            const int free = value == bar->minimum() ? length - 2 : 1;
            EXPECT_EQ(at(free, 6).alpha(), 0);
        }
    }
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
    ImagePaint view(*s.root, s.flags(), {});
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

// The view wears the local cursor the five rules choose; custom and forbidden shapes come from
// buildCursorOfCache through the instance's registry (a recording one here).
TEST(RemoteCursorChoice, TheViewWearsTheChosenCursor)
{
    Session s;
    auto registry = std::make_shared<testing::FakeCursorRegistry>();
    s.fixture.instance->registry().put<CursorRegistry>({}, registry, true);
    s.canvas({1000, 500}, 0, 0, 1.5);
    // Inside a window: a window keeps the cursor flag when it unsets its cursor.
    QWidget window;
    ImagePaint view(*s.root, s.flags(), {}, false, &window);
    auto expectShape = [&](std::optional<Qt::CursorShape> shape, int line = __builtin_LINE()) {
        SCOPED_TRACE(line);
        EXPECT_EQ(view.testAttribute(Qt::WA_SetCursor), shape.has_value());
        if (shape) {
            EXPECT_EQ(view.cursor().shape(), *shape);
        }
    };
    // Pointer outside the picture: deferred.
    expectShape(std::nullopt);
    // Over it with no shape from the peer yet: the default cursor's data at scale 1.
    s.cursorOverImage.set(true);
    expectShape(Qt::CrossCursor);
    ASSERT_EQ(registry->registrations.size(), 1u);
    EXPECT_NE(registry->registrations[0].name.find("-1"), std::string::npos);
    EXPECT_EQ(registry->registrations[0].width, 32);
    // The peer's shape, scaled with the canvas once the cursor zooms.
    s.remoteCursor("7", QSize(16, 16), QPointF(4, 6), Qt::green);
    ASSERT_EQ(registry->registrations.size(), 2u);
    EXPECT_NE(registry->registrations[1].name.find("_7_"), std::string::npos);
    EXPECT_EQ(registry->registrations[1].width, 16);
    s.zoomCursor.set(true);
    ASSERT_EQ(registry->registrations.size(), 3u);
    EXPECT_EQ(registry->registrations[2].width, 24);
    EXPECT_EQ(registry->registrations[2].hotx, 6);
    // Keyboard off: the forbidden shape; the peer moving its cursor does not matter then.
    s.keyboardEnabled.set(false);
    s.remoteCursorMoved.set(true);
    ASSERT_EQ(registry->registrations.size(), 4u);
    EXPECT_NE(registry->registrations[3].name.find("-2"), std::string::npos);
    expectShape(Qt::CrossCursor);
    // Keyboard on and the remote cursor moved, relative mouse mode, an embedded cursor: hidden.
    s.keyboardEnabled.set(true);
    expectShape(Qt::BlankCursor);
    s.remoteCursorMoved.set(false);
    s.root->inputModel.relativeMouseModeEnabled.set(true);
    expectShape(Qt::BlankCursor);
    s.root->inputModel.relativeMouseModeEnabled.set(false);
    expectShape(Qt::CrossCursor);
    // Cursor moves that change no shape register nothing again.
    const auto registered = registry->registrations.size();
    for (int i = 0; i < 5; ++i) {
        s.root->cursorModel.x = i;
        Q_EMIT s.root->cursorModel.changed();
    }
    EXPECT_EQ(registry->registrations.size(), registered);
    s.cursorOverImage.set(false);
    expectShape(std::nullopt);

    // The camera form: the plain arrow whatever the flags say.
    ImagePaint camera(*s.root, s.flags(), {}, true, &window);
    expectShape(std::nullopt);
    EXPECT_EQ(camera.cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(camera.testAttribute(Qt::WA_SetCursor));
}

// Counts the paint events a widget gets (a filter leaves its widget when it goes).
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int paints = 0;
    QRegion region;

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            region += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

// Two displays shown through texture boxes, with the remote cursor over them.
class TexturedView
{
public:
    TexturedView()
    {
        s.twoDisplaysSideBySide();
        for (int i = 0; i < 2; ++i) {
            registry.create(i);
            presentFrame(*registry.sinkOf(i), 0x30);
            s.root->textureModel.ensureControl(i).textureId.set(i);
        }
        s.canvas({800, 300}, 0, 0, 1);
        s.remoteCursor("5", QSize(8, 8), QPointF(0, 0), Qt::red);
        s.root->cursorModel.x = 100;
        s.root->cursorModel.y = 100;
        frame.resize(800, 300);
        view = new ImagePaint(*s.root, s.flags(), {&registry, nullptr}, false, &frame);
        view->resize(800, 300);
        cursor = new CursorPaint(*s.root, s.zoomCursor, &frame);
        cursor->resize(800, 300);
        frame.show();
        settle();
    }

    Session s;
    host::SinkTextureRegistry registry;
    QWidget frame;
    ImagePaint* view = nullptr;
    CursorPaint* cursor = nullptr;
};

TEST(RemoteImageRepaint, PresentsAndModelNoticesOfOneFrameGiveOnePaint)
{
    TexturedView t;
    PaintCounter picture(t.view->picture());
    PaintCounter cursor(*t.cursor);
    // Presents from the core's threads, then the image and the cursor model announcing.
    std::thread core([&] {
        for (int i = 0; i < 5; ++i) {
            presentFrame(*t.registry.sinkOf(i % 2), 0x40 + i);
        }
    });
    core.join();
    Q_EMIT t.s.root->imageModel.changed();
    t.s.root->cursorModel.x = 300;
    Q_EMIT t.s.root->cursorModel.changed();
    settle();
    EXPECT_EQ(picture.paints, 1);
    EXPECT_EQ(cursor.paints, 1);

    // Each later present is a paint of its own.
    presentFrame(*t.registry.sinkOf(1), 0x50);
    settle();
    EXPECT_EQ(picture.paints, 2);

    // A cursor move alone repaints where the cursor was and where it is, not the whole view.
    cursor.region = {};
    t.s.root->cursorModel.x = 500;
    Q_EMIT t.s.root->cursorModel.changed();
    settle();
    EXPECT_TRUE(cursor.region.contains(QRect(300, 100, 8, 8)));
    EXPECT_TRUE(cursor.region.contains(QRect(500, 100, 8, 8)));
    EXPECT_FALSE(cursor.region.contains(QRect(700, 250, 8, 8)));
}

TEST(RemoteImageRepaint, SinksNoLongerShownOrOfAGoneViewCallNothing)
{
    TexturedView t;
    PaintCounter picture(t.view->picture());
    // Display 0 alone, decoded frames: no sink is followed.
    t.s.root->ffiModel.pi().currentDisplay = 0;
    Q_EMIT t.s.root->ffiModel.pi().changed();
    settle();
    const int before = picture.paints;
    presentFrame(*t.registry.sinkOf(0), 0x60);
    presentFrame(*t.registry.sinkOf(1), 0x60);
    settle();
    EXPECT_EQ(picture.paints, before);

    // A new texture id for a shown display: its new sink is followed, the old one forgotten.
    t.s.root->ffiModel.pi().currentDisplay = -1;
    Q_EMIT t.s.root->ffiModel.pi().changed();
    t.registry.create(7);
    presentFrame(*t.registry.sinkOf(7), 0x70);
    t.s.root->textureModel.ensureControl(1).textureId.set(7);
    settle();
    const int rebound = picture.paints;
    presentFrame(*t.registry.sinkOf(1), 0x70);
    settle();
    EXPECT_EQ(picture.paints, rebound);
    presentFrame(*t.registry.sinkOf(7), 0x71);
    settle();
    EXPECT_EQ(picture.paints, rebound + 1);

    // The view gone, presents reach nothing (the sanitizers would see a call into it).
    delete t.view;
    t.view = nullptr;
    presentFrame(*t.registry.sinkOf(0), 0x80);
    presentFrame(*t.registry.sinkOf(7), 0x80);
    settle();
}

} // namespace
} // namespace ui::remote_image
