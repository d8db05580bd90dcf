// A drag move over the remote image (the event map, the mapping to remote coordinates, the
// message text and the async call into the stand-in core), and a relative mouse delta from the
// host (its map read, the message text, the call), beside the bare sessionSendMouse call with a
// prebuilt text.

#include "ffi.h"
#include "state_global.h"

#include <app_harness.h>
#include <bench_app.h>
#include <bench_ratio.h>
#include <control.h>
#include <platform_ffi.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kBatch = 1000;

struct Session
{
    Session()
    {
        ui::testing::benchApp("input_model_bench");
        fixture.init("main");
        standin_core::setCallRecording(false);
        ui::stateGlobal(*fixture.instance).setFullscreen(true, false);
        root->ffiModel.rect = QRectF(0, 0, 1920, 1080);
        root->canvasModel.size = QSizeF(1920, 1080);
    }
    ~Session() { standin_core::setCallRecording(true); }

    ui::testing::InstanceFixture fixture;
    std::shared_ptr<ui::FFI> root = ui::FFI::create(*fixture.instance);
};

void BM_DragMove(benchmark::State& state)
{
    Session s;
    auto& input = s.root->inputModel;
    input.onPointDownImage({ui::PointerKind::mouse, 1, QPointF(10, 10), QPointF(10, 10)});
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            const QPointF at(100 + i % 500, 200 + i % 300);
            input.onPointMoveImage({ui::PointerKind::mouse, 1, at, at});
        }
        // The replies of the batch.
        s.fixture.scheduler->runPending();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kBatch);
}

void BM_HostDelta(benchmark::State& state)
{
    Session s;
    s.fixture.host.channelAnswers["enableNativeRelativeMouseMode"] = true;
    s.root->ffiModel.pi().platform = "Mac OS";
    s.root->ffiModel.pi().version = "1.4.6";
    auto& input = s.root->inputModel;
    input.updateImageWidgetSize(QSizeF(1920, 1080));
    input.setRelativeMouseMode(true);
    s.fixture.scheduler->runUntilIdle();
    if (!input.relativeMouseModeEnabled.get()) {
        state.SkipWithError("relative mouse mode did not switch on");
        return;
    }
    auto& incoming = dynamic_cast<ui::testing::FakeChannel&>(s.fixture.instance->hostChannel()).incoming;
    // The host's channel hands the App its decoded message: the maps are the host's, made before.
    const std::string method = "onMouseDelta";
    std::vector<host::Json> deltas;
    for (int i = 0; i < 35; ++i) {
        deltas.push_back(host::Json{{"dx", i % 7 - 3}, {"dy", i % 5 - 2}});
    }
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            incoming(method, deltas[std::size_t(i % 35)]);
        }
        s.fixture.scheduler->runPending();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kBatch);
}

void BM_BareSendMouse(benchmark::State& state)
{
    Session s;
    auto& core = *ui::platformFFI(*s.fixture.instance).core();
    const std::string message = R"({"buttons":"left","type":"","x":"321","y":"234"})";
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            auto started = core.sessionSendMouse(s.root->sessionId, message);
            benchmark::DoNotOptimize(started);
        }
        s.fixture.scheduler->runPending();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kBatch);
}

BENCHMARK(BM_DragMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostDelta)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSendMouse)->Unit(benchmark::kMicrosecond);

VARNO_BENCH_RATIO(drag_move, "drag move (map, message, core call) vs the bare sessionSendMouse", "BM_DragMove",
                  "BM_BareSendMouse", 0.5);

VARNO_BENCH_RATIO(host_delta, "host delta (map, message, core call) vs the bare sessionSendMouse", "BM_HostDelta",
                  "BM_BareSendMouse", 1 / 1.5);

} // namespace
