// A typed sync method against a hand-written C call of the same core function and against the
// same call through the bridge's raw binding, and building a mouse message against nlohmann's
// dump of the same object.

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

#include <cstring>
#include <string>
#include <string_view>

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

// What a C caller writes by hand: the key's record, the call, the answer's shape [text, true]
// checked, the text copied out, the answer freed.
void BM_HandWrittenGetOptionSync(benchmark::State& state)
{
    Api a;
    std::size_t n = 0;
    constexpr std::string_view key = "theme";
    for (auto _ : state) {
        wire_uint_8_list* record = new_uint_8_list_0(static_cast<std::int32_t>(key.size()));
        std::memcpy(record->ptr, key.data(), key.size());
        const WireSyncReturn answer = wire_main_get_option_sync(record);
        std::string value;
        if (answer != nullptr && answer->tag == WIRE_TAG_LIST && answer->value.list.count == 2 &&
            answer->value.list.items[0]->tag == WIRE_TAG_TEXT && answer->value.list.items[1]->tag == WIRE_TAG_BOOL &&
            answer->value.list.items[1]->value.boolean != 0) {
            value = answer->value.list.items[0]->value.text;
        } else {
            state.SkipWithError("the core's answer is not [text, true]");
        }
        free_WireSyncReturn(answer);
        benchmark::DoNotOptimize(value);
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
BENCHMARK(BM_HandWrittenGetOptionSync);
BENCHMARK(BM_PointerMoveMessage);
BENCHMARK(BM_PointerMoveNlohmann);

// The typed method at most 1.2x the hand-written C call; the message builder not slower than
// nlohmann. The raw binding is the bridge itself, so that line only prints.
VARNO_BENCH_RATIO(typed_c, "typed mainGetOptionSync vs a hand-written C call", "BM_TypedGetOptionSync",
                  "BM_HandWrittenGetOptionSync", 1 / 1.2);
VARNO_BENCH_RATIO(typed, "typed mainGetOptionSync vs the raw binding", "BM_TypedGetOptionSync", "BM_RawGetOptionSync",
                  0);
VARNO_BENCH_RATIO(mouse, "pointer-move message vs nlohmann dump", "BM_PointerMoveMessage", "BM_PointerMoveNlohmann",
                  1.0);

} // namespace
} // namespace helpers
