// Start-up of the main window through the bridge beside a bare window, global events through the
// handlers beside a plain stream of the same bridge, and translation through the binding beside
// the bare wire_ call.

#include "app_process.h"

#include <app_harness.h>
#include <bench_app.h>
#include <bench_ratio.h>
#include <linux_host_services.h>
#include <platform_ffi.h>
#include <translate_options.h>
#include <ui_log.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <core_abi.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <numeric>

namespace {

// Both start-up benchmarks make and drop a QApplication per iteration, as a process start does;
// the others hold theirs only while their function runs (BenchApp).
struct FreshApplication
{
    int argc = 1;
    char name[16] = "startup_bench";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
};

void BM_MainWindowFirstShow(benchmark::State& state)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int quiet = ui::log::addSink([](ui::log::Level, std::string_view, std::string_view) {});
    // The demo profile, its options in memory only.
    standin_core::reset();
    standin_core::loadProfile("demo", {});
    std::string program = "varno";
    char* argv[] = {program.data(), nullptr};
    for (auto _ : state) {
        FreshApplication fresh;
        host::LinuxHostServices host([](int, char**) { return 0; }, [] {});
        ui::AppProcess process(host, std::make_shared<ui::QtScheduler>(),
                               [] { return std::make_shared<ui::QtScheduler>(); });
        process.entry(1, argv);
        auto* window = process.instances().back()->window();
        ui::testing::pumpUntil([&] { return window->isVisible(); });
        state.PauseTiming();
        process.instances().back()->end();
        ui::testing::pumpUntil([&] { return process.instanceCount() == 0; });
        state.ResumeTiming();
    }
    ui::log::removeSink(quiet);
}
BENCHMARK(BM_MainWindowFirstShow)->Unit(benchmark::kMillisecond);

void BM_BareWindowShow(benchmark::State& state)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    for (auto _ : state) {
        FreshApplication fresh;
        QWidget window;
        window.resize(1280, 720);
        window.show();
        ui::testing::pumpUntil([&] { return window.isVisible(); });
        state.PauseTiming();
        window.hide();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareWindowShow)->Unit(benchmark::kMillisecond);
VARNO_BENCH_RATIO(first_show, "start-up to the main window's first show vs bare QApplication + QWidget::show",
                  "BM_MainWindowFirstShow", "BM_BareWindowShow", 0.25);

// A fixed batch from the core's 4 warm threads, run by the instance until all were handled.
constexpr std::size_t kEventBatch = 8000;
constexpr std::size_t kCoreThreads = 4;
const std::string kThemeEvent = R"({"name":"theme","dark":"dark"})";

// The port of the global stream opened with this argument.
std::int64_t globalStreamPort(const std::string& argument)
{
    for (const auto& call : standin_core::calls()) {
        if (call.symbol == "wire_start_global_event_stream" && call.arguments.at(0).bytes == argument) {
            return *call.port;
        }
    }
    return 0;
}

// An instance bound to the demo profile, then the core set up as the measurement needs it: no
// call record, warm threads, and the scheduler no longer waiting for them at each step.
void prepare(ui::testing::InstanceFixture& f)
{
    f.init("main");
    standin_core::setCoreThreads(kCoreThreads);
    f.scheduler->setBeforeEachStep({});
}

void deliverBatch(ui::testing::InstanceFixture& f, std::int64_t port, std::atomic<std::size_t>& handled,
                  std::size_t want)
{
    standin_core::postTextBurst(port, kThemeEvent, kEventBatch);
    while (handled.load() < want) {
        f.scheduler->runPending();
    }
}

void BM_GlobalEventsThroughHandlers(benchmark::State& state)
{
    ui::testing::BenchApp app("startup_bench");
    ui::testing::InstanceFixture f;
    prepare(f);
    std::atomic<std::size_t> handled{0};
    ui::platformFFI(*f.instance)
        .registerEventHandler("theme", "bench", [&](const ui::PlatformFFI::Event& e) -> ui::Task<void> {
            benchmark::DoNotOptimize(e.size());
            ++handled;
            co_return;
        });
    const auto port = globalStreamPort("main");
    standin_core::setCallRecording(false);
    std::size_t want = 0;
    for (auto _ : state) {
        want += kEventBatch;
        deliverBatch(f, port, handled, want);
    }
}
BENCHMARK(BM_GlobalEventsThroughHandlers)->Unit(benchmark::kMillisecond);

// The same texts through the bridge to a listener that reads each and counts it. Reading it is
// the stream's cost, not the App's: a text written on a core thread misses the GUI thread's cache
// for whoever reads it first, and a listener that never looked at it left that miss to the
// decoder's first byte.
void BM_PlainStreamToReadingListener(benchmark::State& state)
{
    ui::testing::BenchApp app("startup_bench");
    ui::testing::InstanceFixture f;
    prepare(f);
    std::atomic<std::size_t> handled{0};
    auto plain = ui::platformFFI(*f.instance).core()->startGlobalEventStream("plain").listen([&](std::string text) {
        benchmark::DoNotOptimize(std::accumulate(text.begin(), text.end(), 0));
        ++handled;
    });
    const auto port = globalStreamPort("plain");
    standin_core::setCallRecording(false);
    std::size_t want = 0;
    for (auto _ : state) {
        want += kEventBatch;
        deliverBatch(f, port, handled, want);
    }
}
BENCHMARK(BM_PlainStreamToReadingListener)->Unit(benchmark::kMillisecond);
VARNO_BENCH_RATIO(global_events, "global events: decode, tryHandle, one handler vs plain stream",
                  "BM_GlobalEventsThroughHandlers", "BM_PlainStreamToReadingListener", 0.5);

void BM_TranslateThroughPlatformFfi(benchmark::State& state)
{
    ui::testing::BenchApp app("startup_bench");
    ui::testing::InstanceFixture f;
    f.init("main");
    standin_core::setCallRecording(false);
    auto& instance = *f.instance;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            benchmark::DoNotOptimize(ui::translate(instance, "Home"));
        }
    }
}
BENCHMARK(BM_TranslateThroughPlatformFfi);

template <class Fn>
Fn coreSymbol(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

wire_uint_8_list* textRecord(decltype(&::new_uint_8_list_0) make, const std::string& text)
{
    wire_uint_8_list* record = make(static_cast<std::int32_t>(text.size()));
    std::memcpy(record->ptr, text.data(), text.size());
    return record;
}

// The records, the call and the free the translation makes, straight through the core's symbols.
void BM_BareTranslateCall(benchmark::State& state)
{
    ui::testing::BenchApp app("startup_bench");
    ui::testing::InstanceFixture f;
    f.init("main");
    standin_core::setCallRecording(false);
    auto newBytes = coreSymbol<decltype(&::new_uint_8_list_0)>("new_uint_8_list_0");
    auto translate = coreSymbol<decltype(&::wire_translate)>("wire_translate");
    auto release = coreSymbol<decltype(&::free_WireSyncReturn)>("free_WireSyncReturn");
    const std::string locale = ui::localeName(*f.instance);
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            WireValue* answer = translate(textRecord(newBytes, "Home"), textRecord(newBytes, locale));
            benchmark::DoNotOptimize(answer->value.list.items[0]->value.text[0]);
            release(answer);
        }
    }
}
BENCHMARK(BM_BareTranslateCall);
VARNO_BENCH_RATIO(translate, "1000 translate calls through PlatformFFI vs the bare wire_ call",
                  "BM_TranslateThroughPlatformFfi", "BM_BareTranslateCall", 0.5);

} // namespace
