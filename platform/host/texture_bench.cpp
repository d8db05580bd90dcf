// TextureView painting a 1920 x 1080 sink beside drawImage of a QImage over the same memory, and
// acquire + present beside a bare memcpy into the buffer.

#include "texture_sink.h"
#include "texture_view.h"

#include <bench_ratio.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// Creates the one QApplication on first use and hands out the same one afterwards; widgets need it
// to exist first. It is never deleted, so it lasts until the process ends.
QApplication& app()
{
    // Static because QApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "texture_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        // Set before the constructor, which picks the platform plugin; "offscreen" lets the
        // benchmark run without a display.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *instance;
}

std::vector<std::uint8_t> frameBytes()
{
    // 1920 x 1080 x 4 = 8,294,400 bytes; the cast to size_t comes first, so the product is
    // computed in that type.
    std::vector<std::uint8_t> bytes(std::size_t(kWidth) * kHeight * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Wraps modulo 256: index 9 gives 279, stored as 23.
        bytes[i] = std::uint8_t(i * 31);
    }
    return bytes;
}

// The sink is filled and presented once, outside the timed loop, so only painting the view is
// measured.
void BM_TextureViewPaint(benchmark::State& state)
{
    app();
    auto sink = std::make_shared<host::TextureSink>();
    const auto bytes = frameBytes();
    std::int32_t stride = 0;
    std::memcpy(sink->acquire(kWidth, kHeight, &stride), bytes.data(), bytes.size());
    sink->present();
    host::TextureView view(sink);
    view.resize(kWidth, kHeight);
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Paints the widget straight into the image, without showing it.
        view.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_TextureViewPaint)->Unit(benchmark::kMillisecond);

void BM_DrawImageOverTheSameMemory(benchmark::State& state)
{
    app();
    // The QImage below uses this memory without copying it, so the vector must outlive the image.
    auto bytes = frameBytes();
    const QImage frame(bytes.data(), kWidth, kHeight, kWidth * 4, QImage::Format_ARGB32);
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.drawImage(QRect(0, 0, kWidth, kHeight), frame);
        // Ends painting inside the timed step, before the pixels are handed to DoNotOptimize.
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_DrawImageOverTheSameMemory)->Unit(benchmark::kMillisecond);
VARNO_BENCH_RATIO(texture_paint, "TextureView paint vs drawImage of the same memory", "BM_TextureViewPaint",
                  "BM_DrawImageOverTheSameMemory", 1 / 1.1);

void BM_AcquireCopyPresent(benchmark::State& state)
{
    host::TextureSink sink;
    const auto bytes = frameBytes();
    // The source bytes are ready beforehand; each pass times one acquire, one full-frame copy and
    // one present.
    for (auto _ : state) {
        std::int32_t stride = 0;
        std::uint8_t* buffer = sink.acquire(kWidth, kHeight, &stride);
        std::memcpy(buffer, bytes.data(), bytes.size());
        sink.present();
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_AcquireCopyPresent)->Unit(benchmark::kMicrosecond);

void BM_MemcpyIntoABuffer(benchmark::State& state)
{
    const auto bytes = frameBytes();
    // Three buffers in turn, as the sink rotates its three.
    std::vector<std::vector<std::uint8_t>> buffers(3, std::vector<std::uint8_t>(bytes.size()));
    std::size_t next = 0;
    for (auto _ : state) {
        // Gives buffers 0, 1, 2, 0 and so on, so the baseline touches as much memory as the sink
        // it is compared with.
        auto& buffer = buffers[next++ % 3];
        std::memcpy(buffer.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_MemcpyIntoABuffer)->Unit(benchmark::kMicrosecond);
VARNO_BENCH_RATIO(texture_write, "acquire + present vs memcpy into the buffer", "BM_AcquireCopyPresent",
                  "BM_MemcpyIntoABuffer", 1 / 1.05);

} // namespace
