// The camera page's picture painting one 1920 × 1080 frame into a 1920 × 1080 target, each way
// against a memcpy of the frame in the same run, with the milliseconds per frame beside the 33 ms
// of a 30 fps camera: unscaled in "original" (no filtering; at most 3 times the memcpy), at 0.75
// smoothed (the decoded frame) and at 0.75 without filtering (the frame as a texture in
// "original"). Before them a check that painting copies nothing: the image drawn is the image
// model's, whose one copy of the core's frame was made before the core's buffer went back.

#include <image_paint.h>

#include <app_harness.h>
#include <bench_app.h>
#include <bench_ratio.h>
#include <control.h>
#include <ffi.h>
#include <image_model.h>
#include <texture_registry.h>
#include <view_test_support.h>

#include <benchmark/benchmark.h>

#include <QPainter>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using ui::remote_image::ImagePaint;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kBudgetMs = 33.3;

QImage decodedFrame()
{
    std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = i % 4 == 3 ? 255 : std::uint8_t(i * 7);
    }
    return *ui::decodeImageFromPixels(pixels, kWidth, kHeight, ui::PixelFormat::bgra8888);
}

struct App
{
    App() { ui::testing::benchApp("view_camera_paint_bench"); }
};

// A camera session root of one 1920 × 1080 display at `scale` in `viewStyle`; the frame as the
// decoded image or as display 0's texture.
struct Camera : App
{
    Camera(double scale, const char* viewStyle, bool texture)
    {
        fixture.init("main");
        root->connType = helpers::ConnType::ViewCamera;
        ui::Display d;
        d.width = kWidth;
        d.height = kHeight;
        root->ffiModel.pi().displays.set({d});
        root->ffiModel.pi().currentDisplay = 0;
        const QImage frame = decodedFrame();
        if (texture) {
            root->imageModel.setUseTextureRender(true);
            registry.create(0);
            auto sink = registry.sinkOf(0);
            std::int32_t stride = 0;
            auto* bytes = sink->acquire(kWidth, kHeight, &stride);
            for (int row = 0; row < kHeight; ++row) {
                std::memcpy(bytes + std::size_t(row) * std::size_t(stride), frame.constScanLine(row), kWidth * 4);
            }
            sink->present();
            root->textureModel.ensureControl(0).textureId.set(0);
        } else {
            fixture.instance->spawn(root->imageModel.update(frame));
            fixture.scheduler->runUntilIdle();
        }
        auto& c = root->canvasModel;
        c.size = QSizeF(kWidth, kHeight);
        c.x = 0;
        c.y = 0;
        c.scale = scale;
        c.lastViewStyle.style = viewStyle;
        view = std::make_unique<ImagePaint>(
            *root, ui::remote_image::ImagePaintFlags{zoomCursor, cursorOverImage, keyboardEnabled, moved},
            ui::remote_image::TextureRegistries{&registry, nullptr}, true);
        view->resize(kWidth, kHeight);
        view->relayout();
    }

    ui::testing::InstanceFixture fixture;
    std::shared_ptr<ui::FFI> root = ui::FFI::create(*fixture.instance);
    host::SinkTextureRegistry registry;
    ui::Rx<bool> zoomCursor{false};
    ui::Rx<bool> cursorOverImage{false};
    ui::Rx<bool> keyboardEnabled{false};
    ui::Rx<bool> moved{false};
    std::unique_ptr<ImagePaint> view;
};

void paint(benchmark::State& state, double scale, const char* viewStyle, bool texture)
{
    Camera camera(scale, viewStyle, texture);
    if (!texture && !camera.root->imageModel.image()) {
        state.SkipWithError("no frame in the image model");
        return;
    }
    QImage into(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QPainter painter(&into);
        camera.view->paintPicture(painter);
    }
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    state.counters["ms_per_frame"] = spent.count() / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["budget_ms"] = kBudgetMs;
}

void BM_CameraPaintOriginal(benchmark::State& state)
{
    paint(state, 1, "original", false);
}

void BM_CameraPaintSmooth075(benchmark::State& state)
{
    paint(state, 0.75, "adaptive", false);
}

void BM_CameraPaintFast075(benchmark::State& state)
{
    paint(state, 0.75, "original", true);
}

void BM_MemcpyCameraFrame(benchmark::State& state)
{
    const std::size_t bytes = std::size_t(kWidth) * kHeight * 4;
    std::vector<std::uint8_t> from(bytes, 7);
    std::vector<std::uint8_t> to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// A frame of the demo peer through the core's stream: the picture draws the image model's own
// image, and that image is not the core's buffer.
void BM_CameraPaintCopiesNothing(benchmark::State& state)
{
    App app;
    ui::testing::InstanceFixture fixture;
    fixture.init("main");
    auto root = ui::FFI::create(*fixture.instance);
    ui::SessionStart options;
    options.isViewCamera = true;
    if (!root->start("987654321", options)) {
        state.SkipWithError("the camera session did not start");
        return;
    }
    const std::string session = root->sessionId.toString();
    for (int i = 0; i < 3 && !root->imageModel.image(); ++i) {
        standin_core::stepDemoPeer(session);
        fixture.scheduler->runUntilIdle();
    }
    const auto image = root->imageModel.image();
    if (!image) {
        state.SkipWithError("no frame reached the image model");
        return;
    }
    auto& canvas = root->canvasModel;
    canvas.size = QSizeF(image->size());
    canvas.x = 0;
    canvas.y = 0;
    canvas.scale = 1;
    canvas.imageOverflow.set(false);
    ui::Rx<bool> off{false};
    ImagePaint view(*root, {off, off, off, off}, {}, true);
    view.resize(image->size());
    view.relayout();
    ui::remote_image::RecordingDevice device;
    for (auto _ : state) {
        device.engine.images.clear();
        QPainter painter(&device);
        view.paintPicture(painter);
    }
    const bool shared = device.engine.images.size() == 1 && device.engine.images[0].cacheKey == image->cacheKey() &&
                        device.engine.images[0].bits == image->constBits();
    const bool ownCopy = image->constBits() != standin_core::frameAddress(session, 0);
    state.counters["shares_model_image"] = shared ? 1 : 0;
    state.counters["copy_of_core_buffer"] = ownCopy ? 1 : 0;
    if (!shared || !ownCopy) {
        state.SkipWithError("painting copied the frame, or drew the core's buffer");
    }
}

BENCHMARK(BM_CameraPaintCopiesNothing)->Iterations(10);
BENCHMARK(BM_CameraPaintOriginal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraPaintSmooth075)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraPaintFast075)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyCameraFrame)->Unit(benchmark::kMillisecond);

// Unscaled: at most 3 times the memcpy of the frame.
VARNO_BENCH_RATIO(camera_original, "camera original 1920x1080 at 1 vs memcpy of the frame", "BM_CameraPaintOriginal",
                  "BM_MemcpyCameraFrame", 1 / 3.0);
VARNO_BENCH_RATIO(camera_smooth, "camera 1920x1080 at 0.75 smooth vs memcpy of the frame", "BM_CameraPaintSmooth075",
                  "BM_MemcpyCameraFrame", 0);
VARNO_BENCH_RATIO(camera_fast, "camera 1920x1080 at 0.75 fast vs memcpy of the frame", "BM_CameraPaintFast075",
                  "BM_MemcpyCameraFrame", 0);

} // namespace
