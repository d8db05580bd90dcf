// A 1920 x 1080 frame written by the core into the sink the texture model registered for the
// shown display and painted by a texture view bound to its texture id, beside a bare memcpy into
// a buffer followed by drawImage over that memory: the texture path adds no copy of its own.

#include "ffi.h"
#include "texture_model.h"

#include <app_harness.h>
#include <bench_app.h>
#include <bench_ratio.h>
#include <control.h>
#include <texture_view.h>

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

std::vector<std::uint8_t> frameBytes()
{
    std::vector<std::uint8_t> bytes(std::size_t(kWidth) * kHeight * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = std::uint8_t(i * 31);
    }
    return bytes;
}

void BM_TextureModelFramePainted(benchmark::State& state)
{
    ui::testing::benchApp("texture_model_bench");
    ui::testing::InstanceFixture fixture;
    fixture.init("main");
    int keys = 0;
    standin_core::setAnswerFunction("wire_get_next_texture_key", [&keys](const standin_core::RecordedCall&) {
        return standin_core::Answer::value(standin_core::CoreValue::int32(++keys));
    });
    fixture.core.answer("mainHasGpuTextureRender", false);
    auto root = ui::FFI::create(*fixture.instance);
    if (!root->start("987654321")) {
        state.SkipWithError("the session did not start");
        return;
    }
    fixture.scheduler->runUntilIdle();
    standin_core::setCallRecording(false);
    const std::int64_t id = root->textureModel.ensureControl(0).textureId.get();
    auto sink = fixture.host.pixelBuffers.sinkOf(id);
    if (!sink) {
        state.SkipWithError("no sink under the control's texture id");
        return;
    }
    host::TextureView view(sink);
    view.resize(kWidth, kHeight);
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    const auto bytes = frameBytes();
    const std::string session = root->sessionId.toString();
    for (auto _ : state) {
        if (!standin_core::postTextureFrame(session, 0, kWidth, kHeight, bytes)) {
            state.SkipWithError("the core's write was refused");
            break;
        }
        view.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    fixture.instance->spawn(root->close(true));
    fixture.scheduler->runUntilIdle();
}
BENCHMARK(BM_TextureModelFramePainted)->Unit(benchmark::kMillisecond);

void BM_MemcpyThenDrawImage(benchmark::State& state)
{
    ui::testing::benchApp("texture_model_bench");
    const auto bytes = frameBytes();
    // Three buffers in turn, as the sink rotates its three.
    std::vector<std::vector<std::uint8_t>> buffers(3, std::vector<std::uint8_t>(bytes.size()));
    std::size_t next = 0;
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto& buffer = buffers[next++ % 3];
        std::memcpy(buffer.data(), bytes.data(), bytes.size());
        const QImage frame(buffer.data(), kWidth, kHeight, kWidth * 4, QImage::Format_ARGB32);
        QPainter painter(&target);
        painter.drawImage(QRect(0, 0, kWidth, kHeight), frame);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_MemcpyThenDrawImage)->Unit(benchmark::kMillisecond);
// A second copy of the frame anywhere on the path would cost about half as much again (0.67).
VARNO_BENCH_RATIO(texture_model_frame, "core write + TextureView paint vs memcpy + drawImage",
                  "BM_TextureModelFramePainted", "BM_MemcpyThenDrawImage", 1 / 1.25);

} // namespace
