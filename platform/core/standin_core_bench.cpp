// An option read through the demo profile across the C interface and the typed API, beside the
// bare std::map lookup it ends in: a baseline for the settings pages, printed only.

#include "bench_ratio.h"
#include "bridge_instance.h"
#include "control.h"
#include "manual_executor.h"
#include "tarnwick_impl.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace {

void BM_OptionReadThroughProfile(benchmark::State& state)
{
    standin_core::reset();
    standin_core::loadProfile("demo", {});
    standin_core::setCallRecording(false);
    standin_core::setProfileOption("main", "allow-auto-update", "Y");
    auto executor = std::make_shared<bridge::testing::ManualExecutor>();
    bridge::BridgeInstance instance(executor);
    auto api = std::move(bridge::TarnwickImpl::create(instance).value());
    for (auto _ : state) {
        benchmark::DoNotOptimize(api->mainGetOptionSync("allow-auto-update"));
    }
    api.reset();
    standin_core::reset();
}
BENCHMARK(BM_OptionReadThroughProfile);

void BM_BareMapLookup(benchmark::State& state)
{
    const std::map<std::string, std::string> options = {{"allow-auto-update", "Y"}, {"theme", "dark"}};
    const std::string key = "allow-auto-update";
    for (auto _ : state) {
        auto it = options.find(key);
        benchmark::DoNotOptimize(std::string(it->second));
    }
}
BENCHMARK(BM_BareMapLookup);
VARNO_BENCH_RATIO(option_read, "an option read through the profile across the ABI vs a bare std::map lookup",
                  "BM_OptionReadThroughProfile", "BM_BareMapLookup", 0);

} // namespace
