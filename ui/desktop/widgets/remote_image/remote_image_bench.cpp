// Frame painting of the remote image view: the image model's frame unscaled ("original") into a
// view of its size against a memcpy of the frame; smoothed ("adaptive") into a smaller view
// against a memcpy of the source frame, with the milliseconds per 4K frame beside the 16.7 ms of
// a 60 fps frame; and the four texture boxes of every display shown against the same four
// frames drawn straight from their sinks.

#include "image_paint.h"

#include <app_harness.h>
#include <bench_app.h>
#include <bench_ratio.h>
#include <ffi.h>
#include <image_model.h>
#include <task_runner.h>
#include <texture_registry.h>

#include <benchmark/benchmark.h>

#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

using ui::remote_image::ImagePaint;

// A frame in the image model's own format, decoded as the model decodes the core's pixels.
QImage decodedFrame(int width, int height)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = i % 4 == 3 ? 255 : std::uint8_t(i * 7);
    }
    return *ui::decodeImageFromPixels(pixels, width, height, ui::PixelFormat::bgra8888);
}

// The raster format of a widget's backing store.
QImage target(int width, int height)
{
    return QImage(width, height, QImage::Format_ARGB32_Premultiplied);
}

// Before the session, whose instance wants the application.
struct App
{
    App() { ui::testing::benchApp("remote_image_bench"); }
};

struct Session : App
{
    Session(std::vector<ui::Display> displays, int currentDisplay)
    {
        fixture.init("main");
        root->ffiModel.pi().displays.set(std::move(displays));
        root->ffiModel.pi().currentDisplay = currentDisplay;
    }
    void canvas(QSizeF size, double scale, const char* viewStyle)
    {
        auto& c = root->canvasModel;
        c.size = size;
        c.x = 0;
        c.y = 0;
        c.scale = scale;
        c.lastViewStyle.style = viewStyle;
    }
    ui::remote_image::ImagePaintFlags flags() { return {zoomCursor, cursorOverImage, keyboardEnabled, moved}; }

    ui::testing::InstanceFixture fixture;
    std::shared_ptr<ui::FFI> root = ui::FFI::create(*fixture.instance);
    ui::Rx<bool> zoomCursor{false};
    ui::Rx<bool> cursorOverImage{false};
    ui::Rx<bool> keyboardEnabled{true};
    ui::Rx<bool> moved{false};
};

ui::Display display(int x, int y, int width, int height)
{
    ui::Display d;
    d.x = x;
    d.y = y;
    d.width = width;
    d.height = height;
    return d;
}

// Paints once per iteration; the milliseconds per frame as a counter.
template <class Paint>
void paintLoop(benchmark::State& state, QImage& into, Paint paint)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QPainter painter(&into);
        paint(painter);
    }
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    state.counters["ms_per_frame"] = spent.count() / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

// The decoded frame of width × height painted into a view of `view` at `scale`.
void paintFrame(benchmark::State& state, int width, int height, QSize view, const char* viewStyle)
{
    Session s({display(0, 0, width, height)}, 0);
    // The first frame fits the canvas to a view the bench has none of: the canvas comes after.
    s.fixture.instance->spawn(s.root->imageModel.update(decodedFrame(width, height)));
    s.fixture.scheduler->runUntilIdle();
    s.canvas(view, double(view.width()) / width, viewStyle);
    ImagePaint paint(*s.root, s.flags(), {});
    paint.resize(view);
    paint.relayout();
    if (!s.root->imageModel.image()) {
        state.SkipWithError("no frame in the image model");
        return;
    }
    QImage into = target(view.width(), view.height());
    paintLoop(state, into, [&](QPainter& painter) { paint.paintPicture(painter); });
}

void BM_PaintOriginal(benchmark::State& state, int width, int height)
{
    paintFrame(state, width, height, QSize(width, height), "original");
}

void BM_PaintAdaptive(benchmark::State& state, int width, int height, int viewWidth, int viewHeight)
{
    paintFrame(state, width, height, QSize(viewWidth, viewHeight), "adaptive");
    state.counters["budget_ms"] = 16.7;
}

void BM_MemcpyFrame(benchmark::State& state, int width, int height)
{
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    std::vector<std::uint8_t> from(bytes, 7);
    std::vector<std::uint8_t> to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// Four 960 × 540 displays in a square, each in a sink of its own, into a 1920 × 1080 view.
struct FourTextures : Session
{
    FourTextures()
        : Session({display(0, 0, 960, 540), display(960, 0, 960, 540), display(0, 540, 960, 540),
                   display(960, 540, 960, 540)},
                  -1)
    {
        canvas(QSizeF(1920, 1080), 1, "adaptive");
        const QImage frame = decodedFrame(960, 540);
        for (int i = 0; i < 4; ++i) {
            registry.create(i);
            auto sink = registry.sinkOf(i);
            std::int32_t stride = 0;
            auto* bytes = sink->acquire(960, 540, &stride);
            for (int row = 0; row < 540; ++row) {
                std::memcpy(bytes + std::size_t(row) * std::size_t(stride), frame.constScanLine(row), 960 * 4);
            }
            sink->present();
            root->textureModel.ensureControl(i).textureId.set(i);
        }
    }
    host::SinkTextureRegistry registry;
};

void BM_FourTextureBoxes(benchmark::State& state)
{
    FourTextures t;
    ImagePaint paint(*t.root, t.flags(), {&t.registry, nullptr});
    paint.resize(1920, 1080);
    paint.relayout();
    QImage into = target(1920, 1080);
    paintLoop(state, into, [&](QPainter& painter) { paint.paintPicture(painter); });
}

void BM_FourSingleBoxDraws(benchmark::State& state)
{
    FourTextures t;
    const auto& displays = t.root->ffiModel.pi().displays.get();
    QImage into = target(1920, 1080);
    paintLoop(state, into, [&](QPainter& painter) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        for (int i = 0; i < 4; ++i) {
            const auto& d = displays[std::size_t(i)];
            const QRectF box(d.x, d.y, d.width, d.height);
            t.registry.sinkOf(i)->paintLatest([&](const QImage& frame) { painter.drawImage(box, frame); });
        }
    });
}

BENCHMARK_CAPTURE(BM_PaintOriginal, 1080p, 1920, 1080)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MemcpyFrame, 1080p, 1920, 1080)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaintOriginal, 4k, 3840, 2160)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MemcpyFrame, 4k, 3840, 2160)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaintAdaptive, 1080p_to_720p, 1920, 1080, 1280, 720)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PaintAdaptive, 4k_to_1080p, 3840, 2160, 1920, 1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourTextureBoxes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FourSingleBoxDraws)->Unit(benchmark::kMillisecond);

// Unscaled: at most 3 times the memcpy of the frame.
VARNO_BENCH_RATIO(original_1080p, "original 1920x1080 vs memcpy of the frame", "BM_PaintOriginal/1080p",
                  "BM_MemcpyFrame/1080p", 1 / 3.0);
VARNO_BENCH_RATIO(original_4k, "original 3840x2160 vs memcpy of the frame", "BM_PaintOriginal/4k", "BM_MemcpyFrame/4k",
                  1 / 3.0);
// Smoothed: at most 12 times the memcpy of the source frame.
VARNO_BENCH_RATIO(adaptive_1080p, "adaptive 1920x1080 into 1280x720 vs memcpy of the source",
                  "BM_PaintAdaptive/1080p_to_720p", "BM_MemcpyFrame/1080p", 1 / 12.0);
VARNO_BENCH_RATIO(adaptive_4k, "adaptive 3840x2160 into 1920x1080 vs memcpy of the source",
                  "BM_PaintAdaptive/4k_to_1080p", "BM_MemcpyFrame/4k", 1 / 12.0);
// Every display's box at most 1.2 times the same four frames drawn straight.
VARNO_BENCH_RATIO(four_boxes, "four texture boxes for display -1 vs four single-box draws", "BM_FourTextureBoxes",
                  "BM_FourSingleBoxDraws", 1 / 1.2);

} // namespace
