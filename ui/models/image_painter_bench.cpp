// The session image painted into a 1278 x 706 view: at scale 1 beside a bare drawImage of the
// same image, and at scale 0.5 with smoothing against the 16.7 ms of a 60 fps frame.

#include "image_model.h"
#include "image_painter.h"

#include <bench_app.h>
#include <bench_ratio.h>

#include <benchmark/benchmark.h>

#include <QPainter>

#include <algorithm>
#include <chrono>

namespace {

constexpr int kViewWidth = 1278;
constexpr int kViewHeight = 706;

QImage frame(int width, int height)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = i % 4 == 3 ? 255 : std::uint8_t(i * 7);
    }
    return *ui::decodeImageFromPixels(pixels, width, height, ui::PixelFormat::bgra8888);
}

// The raster format of a widget's backing store.
QImage view()
{
    return QImage(kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
}

// Paints `image` into a view once per iteration.
template <class Paint>
void paintLoop(benchmark::State& state, const QImage& image, Paint paint)
{
    QImage target = view();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QPainter painter(&target);
        paint(painter, image);
    }
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    state.counters["ms_per_frame"] = spent.count() / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

void BM_ImagePainterScale1(benchmark::State& state)
{
    ui::testing::benchApp("image_painter_bench");
    paintLoop(state, frame(kViewWidth, kViewHeight),
              [](QPainter& painter, const QImage& image) { ui::ImagePainter(&image, 0, 0, 1).paint(painter); });
}

void BM_BareDrawImage(benchmark::State& state)
{
    ui::testing::benchApp("image_painter_bench");
    paintLoop(state, frame(kViewWidth, kViewHeight),
              [](QPainter& painter, const QImage& image) { painter.drawImage(QPoint(0, 0), image); });
}

void BM_ImagePainterHalfSmooth(benchmark::State& state)
{
    ui::testing::benchApp("image_painter_bench");
    paintLoop(state, frame(kViewWidth * 2, kViewHeight * 2),
              [](QPainter& painter, const QImage& image) { ui::ImagePainter(&image, 0, 0, 0.5).paint(painter); });
    state.counters["budget_ms"] = 16.7;
}

BENCHMARK(BM_ImagePainterScale1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDrawImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImagePainterHalfSmooth)->Unit(benchmark::kMillisecond);

// At most 1.1 times the bare drawImage.
VARNO_BENCH_RATIO(painter, "ImagePainter at scale 1 vs bare drawImage", "BM_ImagePainterScale1", "BM_BareDrawImage",
                  1 / 1.1);

} // namespace
