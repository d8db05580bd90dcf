// "cursor_position" events posted from four core threads at once through the session stream's decode and the
// dispatcher to the cursor model, beside nlohmann parsing the same texts alone.

#include "ffi.h"

#include <app_harness.h>
#include <bench_app.h>
#include <bench_ratio.h>
#include <control.h>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string>

namespace {

constexpr std::size_t kCoreThreads = 4;
constexpr std::size_t kBatch = 1000;

const std::string& cursorPosition()
{
    static const std::string text =
        nlohmann::ordered_json{{"name", "cursor_position"}, {"x", "640"}, {"y", "360"}}.dump();
    return text;
}

void BM_CursorPositionDispatch(benchmark::State& state)
{
    ui::testing::benchApp("session_dispatch_bench");
    ui::testing::InstanceFixture fixture;
    fixture.init("main");
    standin_core::setCallRecording(false);
    standin_core::setCoreThreads(kCoreThreads);
    auto root = ui::FFI::create(*fixture.instance);
    if (!root->start("987654321")) {
        state.SkipWithError("the session did not start");
        return;
    }
    fixture.scheduler->runUntilIdle();
    const auto port = standin_core::streamPorts("wire_session_start").back();
    // Each position reaching the cursor model notifies once.
    std::int64_t reached = 0;
    QObject::connect(&root->cursorModel, &ui::RxBase::changed, [&reached] { ++reached; });
    std::int64_t expected = 0;
    for (auto _ : state) {
        // Each core thread posts its share at the same time as the others.
        if (standin_core::postEventBurst(port, cursorPosition(), kBatch) != kBatch) {
            state.SkipWithError("a post was refused");
            break;
        }
        fixture.scheduler->runUntilIdle();
        expected += std::int64_t(kBatch);
    }
    if (reached != expected) {
        state.SkipWithError(("an event did not reach the cursor model once: " + std::to_string(reached) + " of " +
                             std::to_string(expected))
                                .c_str());
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(kBatch));
    standin_core::setCoreThreads(1);
}

void BM_ParseOnly(benchmark::State& state)
{
    for (auto _ : state) {
        for (std::size_t i = 0; i < kBatch; ++i) {
            auto parsed = nlohmann::ordered_json::parse(cursorPosition());
            benchmark::DoNotOptimize(parsed);
        }
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(kBatch));
}

BENCHMARK(BM_CursorPositionDispatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMicrosecond);

VARNO_BENCH_RATIO(cursor_dispatch, "cursor_position events decoded and dispatched vs nlohmann parse alone",
                  "BM_CursorPositionDispatch", "BM_ParseOnly", 0.5);

} // namespace
