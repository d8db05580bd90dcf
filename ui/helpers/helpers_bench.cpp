// A typed sync method against the same call through the bridge's raw binding, and building a
// mouse message against nlohmann's dump of the same object.

#include "bench_ratio.h"
#include "bridge_instance.h"
#include "control.h"
#include "decoders.h"
#include "input_messages.h"
#include "manual_executor.h"
#include "recorded_calls_bench.h"
#include "tarnwick_impl.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace helpers {
namespace {

struct Api
{
    Api()
    {
        standin_core::reset();
        standin_core::setAnswer("wire_main_get_option_sync",
                                standin_core::Answer::value(standin_core::CoreValue::text("dark")));
        api = std::move(bridge::TarnwickImpl::create(instance).value());
    }
    ~Api()
    {
        api.reset();
        standin_core::reset();
    }

    std::shared_ptr<bridge::testing::ManualExecutor> executor = std::make_shared<bridge::testing::ManualExecutor>();
    bridge::BridgeInstance instance{executor};
    std::unique_ptr<bridge::TarnwickImpl> api;
};

void BM_TypedGetOptionSync(benchmark::State& state)
{
    Api a;
    std::size_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a.api->mainGetOptionSync("theme"));
        bridge::testing::forgetCalls(state, n);
    }
}

void BM_RawGetOptionSync(benchmark::State& state)
{
    Api a;
    auto& platform = a.api->platform();
    auto& slot = platform.wire().slots().wire_main_get_option_sync;
    std::size_t n = 0;
    for (auto _ : state) {
        auto key = platform.converters().text("theme");
        benchmark::DoNotOptimize(
            platform.callSync<std::string>(slot, bridge::calls::main_get_option_sync, bridge::decodeText, *key));
        bridge::testing::forgetCalls(state, n);
    }
}

void BM_PointerMoveMessage(benchmark::State& state)
{
    const Modifiers modifiers{true, false, true, false};
    std::int64_t x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pointerMessage("", 0, ++x, 1080, modifiers));
    }
}

void BM_PointerMoveNlohmann(benchmark::State& state)
{
    std::int64_t x = 0;
    for (auto _ : state) {
        nlohmann::ordered_json message{
            {"buttons", ""},  {"type", ""},   {"x", std::to_string(++x)}, {"y", std::to_string(1080)},
            {"ctrl", "true"}, {"alt", "true"}};
        benchmark::DoNotOptimize(message.dump());
    }
}

BENCHMARK(BM_TypedGetOptionSync);
BENCHMARK(BM_RawGetOptionSync);
BENCHMARK(BM_PointerMoveMessage);
BENCHMARK(BM_PointerMoveNlohmann);

// The typed method at most 1.2x the raw binding; the message builder not slower than nlohmann.
VARNO_BENCH_RATIO(typed, "typed mainGetOptionSync vs the raw binding", "BM_TypedGetOptionSync", "BM_RawGetOptionSync",
                  1 / 1.2);
VARNO_BENCH_RATIO(mouse, "pointer-move message vs nlohmann dump", "BM_PointerMoveMessage", "BM_PointerMoveNlohmann",
                  1.0);

} // namespace
} // namespace helpers
