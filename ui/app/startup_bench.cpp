// Start-up of the main window beside a bare window, global events through the handlers beside a
// plain stream, and translation through the binding beside the bare core call.

#include "app_process.h"

#include <app_harness.h>
#include <bench_ratio.h>
#include <linux_host_services.h>
#include <platform_ffi.h>
#include <translate_options.h>
#include <ui_log.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

QApplication& app()
{
    static int argc = 1;
    static char name[] = "startup_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Start-up logs a few lines per window; the terminal would dominate the timing.
        ui::log::addSink([](ui::log::Level, std::string_view, std::string_view) {});
        return new QApplication(argc, argv);
    }();
    return *instance;
}

template <class Done>
void pump(Done done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Both start-up benchmarks make and drop a QApplication per iteration, as a process start does;
// they run before the benchmarks that keep one for the whole run.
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
        pump([&] { return window->isVisible(); });
        state.PauseTiming();
        process.instances().back()->end();
        pump([&] { return process.instanceCount() == 0; });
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
        pump([&] { return window.isVisible(); });
        state.PauseTiming();
        window.hide();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareWindowShow)->Unit(benchmark::kMillisecond);
VARNO_BENCH_RATIO(first_show, "start-up to the main window's first show vs bare QApplication + QWidget::show",
                  "BM_MainWindowFirstShow", "BM_BareWindowShow", 0.25);

constexpr int kEventThreads = 4;
constexpr int kEventsPerThread = 2000;

// Posts the same text from 4 core threads and drains the instance until all were handled.
void postFromFourThreads(ui::testing::InstanceFixture& f, const std::string& argument, std::atomic<int>& handled)
{
    const std::string text = R"({"name":"theme","dark":"dark"})";
    std::vector<std::thread> threads;
    for (int t = 0; t < kEventThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEventsPerThread; ++i) {
                f.core.postText(argument, text);
            }
        });
    }
    while (handled.load() < kEventThreads * kEventsPerThread) {
        f.scheduler->runPending();
    }
    for (auto& thread : threads) {
        thread.join();
    }
}

void BM_GlobalEventsThroughHandlers(benchmark::State& state)
{
    app();
    ui::testing::InstanceFixture f;
    f.init("main");
    std::atomic<int> handled{0};
    ui::platformFFI(*f.instance)
        .registerEventHandler("theme", "bench", [&](const ui::PlatformFFI::Event& e) -> ui::Task<void> {
            benchmark::DoNotOptimize(e.size());
            ++handled;
            co_return;
        });
    for (auto _ : state) {
        handled = 0;
        postFromFourThreads(f, "main", handled);
    }
}
BENCHMARK(BM_GlobalEventsThroughHandlers)->Unit(benchmark::kMillisecond);

void BM_PlainStreamToEmptyListener(benchmark::State& state)
{
    app();
    ui::testing::InstanceFixture f;
    f.init("main");
    std::atomic<int> handled{0};
    auto plain =
        ui::platformFFI(*f.instance).core()->startGlobalEventStream("plain").listen([&](std::string) { ++handled; });
    for (auto _ : state) {
        handled = 0;
        postFromFourThreads(f, "plain", handled);
    }
}
BENCHMARK(BM_PlainStreamToEmptyListener)->Unit(benchmark::kMillisecond);
VARNO_BENCH_RATIO(global_events, "global events: decode, tryHandle, one handler vs plain stream",
                  "BM_GlobalEventsThroughHandlers", "BM_PlainStreamToEmptyListener", 0.5);

void BM_TranslateThroughPlatformFfi(benchmark::State& state)
{
    app();
    ui::testing::InstanceFixture f;
    f.init("main");
    auto& instance = *f.instance;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            benchmark::DoNotOptimize(ui::translate(instance, "Home"));
        }
        state.PauseTiming();
        f.core.clearCalls();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TranslateThroughPlatformFfi);

void BM_BareTranslateCall(benchmark::State& state)
{
    app();
    ui::testing::InstanceFixture f;
    f.init("main");
    auto* core = ui::platformFFI(*f.instance).core();
    const std::string locale = ui::localeName(*f.instance);
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            benchmark::DoNotOptimize(core->translate("Home", locale));
        }
        state.PauseTiming();
        f.core.clearCalls();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareTranslateCall);
VARNO_BENCH_RATIO(translate, "1000 translate calls through PlatformFFI vs the bare core call",
                  "BM_TranslateThroughPlatformFfi", "BM_BareTranslateCall", 1 / 1.2);

} // namespace
