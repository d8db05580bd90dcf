// One GET on loopback through each route, side by side, against the scripted account server:
// the core's route (its HTTP engine, polled every 100 ms) within 100 ms + 3 times the App's own
// client.

#include "http_service.h"

#include <bench_app.h>
#include <bench_ratio.h>
#include <control.h>
#include <fake_api_server.h>
#include <linux_host_services.h>
#include <platform_ffi.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>

namespace ui {
namespace {

struct Loopback
{
    Loopback()
    {
        testing::benchApp("http_service_bench");
        standin_core::reset();
        standin_core::loadProfile("demo", {});
        standin_core::setCallRecording(false);
        instance = std::make_unique<UiInstance>(host, std::make_shared<QtScheduler>());
        bool ready = false;
        instance->spawn([](UiInstance& in, bool& done) -> Task<void> {
            co_await platformFFI(in).init("main");
            done = true;
        }(*instance, ready));
        testing::pumpUntil([&] { return ready; });
    }

    // Milliseconds of one GET on the route.
    double get(bool throughCore)
    {
        standin_core::setProfileOption("local", "enable-ui-http-on-core", throughCore ? "Y" : "N");
        standin_core::setHttpEngine(throughCore);
        std::optional<bool> ok;
        const auto start = std::chrono::steady_clock::now();
        instance->spawn([](UiInstance& in, std::string url, std::optional<bool>& into) -> Task<void> {
            auto response = co_await http::get(in, std::move(url));
            into = bool(response);
        }(*instance, server.url() + "/api/login-options", ok));
        testing::pumpUntil([&] { return ok.has_value(); });
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }

    host::LinuxHostServices host{[](int, char**) { return 0; }, [] {}};
    testing::FakeApiServer server;
    std::unique_ptr<UiInstance> instance;
};

Loopback& loopback()
{
    static Loopback* world = new Loopback();
    return *world;
}

void BM_CoreRouteGet(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        total += loopback().get(true);
    }
    state.counters["ms"] = total / double(state.iterations());
}

// Its "ms" is the core route's allowance: 100 ms + 3 times the direct route's GET.
void BM_DirectRouteGetBudget(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        total += loopback().get(false);
    }
    state.counters["ms"] = 100 + 3 * total / double(state.iterations());
}

BENCHMARK(BM_CoreRouteGet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectRouteGetBudget)->Unit(benchmark::kMillisecond);

VARNO_BENCH_COUNTER_RATIO(core_get, "one loopback GET through the core vs 100 ms + 3 x the direct route",
                          "BM_CoreRouteGet", "BM_DirectRouteGetBudget", "ms", 1.0);

} // namespace
} // namespace ui
