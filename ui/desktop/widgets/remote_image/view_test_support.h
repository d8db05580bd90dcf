#pragma once

// What the view tests share: a session root with one 800 × 600 display, a paint device that
// records the images handed to it instead of drawing them, so a test sees whose memory was drawn,
// and frames presented to texture sinks.

#include "image_paint.h"

#include <app_harness.h>
#include <cursor_model.h>
#include <ffi.h>
#include <task_runner.h>
#include <texture_sink.h>

#include <gtest/gtest.h>

#include <QPaintEngine>
#include <QPainter>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ui::remote_image {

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

// A session root of one 800 × 600 display; the canvas and the cursor are set by the test.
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

    // The peer's cursor shape `id`, made the current one as the peer's events make it.
    void remoteCursor(const std::string& id, const QImage& picture, QPointF hotSpot)
    {
        const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
        CursorImageEvent evt{id, hotSpot.x(), hotSpot.y(), rgba.width(), rgba.height(), {}};
        for (int row = 0; row < rgba.height(); ++row) {
            const auto* line = rgba.constScanLine(row);
            evt.rgba.insert(evt.rgba.end(), line, line + std::size_t(rgba.width()) * 4);
        }
        root->cursorModel.id = id;
        fixture.instance->spawn(root->cursorModel.updateCursorData(std::move(evt)));
        fixture.scheduler->runUntilIdle();
    }
    void remoteCursor(const std::string& id, QSize size, QPointF hotSpot, QColor colour)
    {
        QImage picture(size, QImage::Format_RGBA8888);
        picture.fill(colour);
        remoteCursor(id, picture, hotSpot);
    }

    // Two 400 × 300 displays side by side, both shown.
    void twoDisplaysSideBySide()
    {
        Display left;
        left.width = 400;
        left.height = 300;
        Display right = left;
        right.x = 400;
        root->ffiModel.pi().displays.set({left, right});
        root->ffiModel.pi().currentDisplay = -1;
    }

    ImagePaintFlags flags() { return {zoomCursor, cursorOverImage, keyboardEnabled, remoteCursorMoved}; }

    testing::InstanceFixture fixture;
    std::shared_ptr<FFI> root = FFI::create(*fixture.instance);
    Rx<bool> zoomCursor{false};
    Rx<bool> cursorOverImage{false};
    Rx<bool> keyboardEnabled{true};
    Rx<bool> remoteCursorMoved{false};
};

// Fills a sink with a 400 × 300 frame of one grey level and presents it.
inline void presentFrame(host::TextureSink& sink, int level)
{
    std::int32_t stride = 0;
    auto* bytes = sink.acquire(400, 300, &stride);
    ASSERT_NE(bytes, nullptr);
    std::memset(bytes, level, std::size_t(stride) * 300);
    sink.present();
}

} // namespace ui::remote_image
