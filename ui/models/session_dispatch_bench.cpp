// "cursor_position" events posted from four core threads at once to a session's stream, handled on
// the GUI thread as they arrive (the GUI thread does not wait for the posters, the posts and their
// handling overlap as in the App): through the session root's decode and the dispatcher to the cursor
// model, against nlohmann parsing the same texts alone. Beside it, for scale, the same posts on a
// second session stream whose listener only parses them: what the dispatch adds to the delivery.

#include "ffi.h"

#include <app_harness.h>
#include <bench_app.h>
#include <bench_ratio.h>
#include <control.h>
#include <platform_ffi.h>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <future>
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

// The instance both benchmarks post to, its GUI thread not waiting for the core threads before each
// step: a delivery is handled as soon as it is queued.
struct PipelinedInstance
{
    PipelinedInstance()
    {
        ui::testing::benchApp("session_dispatch_bench");
        fixture.init("main");
        standin_core::setCallRecording(false);
        standin_core::setCoreThreads(kCoreThreads);
        fixture.scheduler->setBeforeEachStep({});
    }

    // One batch posted to `port` while the GUI thread handles what arrives, until `reached` counts
    // every post; false (with the state's error) when a post was refused or went missing.
    bool runBatch(benchmark::State& state, std::int64_t port, const std::int64_t& reached, std::int64_t& expected)
    {
        auto posted = standin_core::startEventBurst(port, cursorPosition(), kBatch);
        expected += std::int64_t(kBatch);
        // Once the core threads are done every delivery is queued: what is still missing then never comes.
        bool postingDone = false;
        while (reached < expected) {
            const bool lastTurn = postingDone;
            fixture.scheduler->runPending();
            if (lastTurn) {
                break;
            }
            postingDone = posted.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        }
        const std::size_t accepted = posted.get();
        if (accepted != kBatch || reached != expected) {
            const std::int64_t handled = reached - (expected - std::int64_t(kBatch));
            state.SkipWithError(("of " + std::to_string(kBatch) + " posts " + std::to_string(accepted) +
                                 " were accepted and " + std::to_string(handled) + " handled")
                                    .c_str());
            return false;
        }
        return true;
    }

    ui::testing::InstanceFixture fixture;
};

void BM_CursorPositionDispatch(benchmark::State& state)
{
    PipelinedInstance pipe;
    auto root = ui::FFI::create(*pipe.fixture.instance);
    if (!root->start("987654321")) {
        state.SkipWithError("the session did not start");
        return;
    }
    pipe.fixture.scheduler->runUntilIdle();
    const auto port = standin_core::streamPorts("wire_session_start").back();
    // Each position reaching the cursor model notifies once.
    std::int64_t reached = 0;
    QObject::connect(&root->cursorModel, &ui::RxBase::changed, [&reached] { ++reached; });
    std::int64_t expected = 0;
    for (auto _ : state) {
        if (!pipe.runBatch(state, port, reached, expected)) {
            break;
        }
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(kBatch));
}

void BM_DeliveredParseOnly(benchmark::State& state)
{
    PipelinedInstance pipe;
    auto* core = ui::platformFFI(*pipe.fixture.instance).core();
    if (core == nullptr) {
        state.SkipWithError("the core is not bound");
        return;
    }
    std::int64_t reached = 0;
    auto subscription =
        core->sessionStart(bridge::SessionId::randomV4(), "987654321").listen([&reached](bridge::EventToUI item) {
            if (const auto* event = item.asEvent()) {
                auto parsed = nlohmann::ordered_json::parse(event->field0);
                benchmark::DoNotOptimize(parsed);
                ++reached;
            }
        });
    pipe.fixture.scheduler->runUntilIdle();
    const auto port = standin_core::streamPorts("wire_session_start").back();
    std::int64_t expected = 0;
    for (auto _ : state) {
        if (!pipe.runBatch(state, port, reached, expected)) {
            break;
        }
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(kBatch));
}

// The parse alone on one thread, nothing delivered: the reference of the gate.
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
BENCHMARK(BM_DeliveredParseOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMicrosecond);

VARNO_BENCH_RATIO(cursor_dispatch, "cursor_position events decoded and dispatched vs nlohmann parse alone",
                  "BM_CursorPositionDispatch", "BM_ParseOnly", 0.5);
VARNO_BENCH_RATIO(cursor_dispatch_delivered, "cursor_position events dispatched vs delivered and parsed alone",
                  "BM_CursorPositionDispatch", "BM_DeliveredParseOnly", 0);

} // namespace
