// A session window from the registry's newSessionWindow to its first show (through the App's
// entry, the window's whole start-up and its placeholder root view), beside showing a bare
// QWidget in the same run. The budget is 100 ms; a bare show takes some 10 us, so the ratio must
// stay above 1e-4.

#include "window_manager.h"

#include <app_process.h>
#include <bench_app.h>
#include <bench_ratio.h>
#include <control.h>
#include <linux_host_services.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

namespace {

void BM_SessionWindowFirstShow(benchmark::State& state)
{
    ui::testing::benchApp("window_manager_bench");
    standin_core::reset();
    standin_core::loadProfile("demo", {});
    standin_core::setCallRecording(false);
    ui::AppProcess* process = nullptr;
    host::LinuxHostServices host([&process](int argc, char** argv) { return process->entry(argc, argv); }, [] {});
    ui::AppProcess owner(host, std::make_shared<ui::QtScheduler>(), [] { return std::make_shared<ui::QtScheduler>(); });
    process = &owner;
    std::string program = "varno";
    char* argv[] = {program.data(), nullptr};
    owner.entry(1, argv);
    auto& main = *owner.instances().back();
    ui::testing::pumpUntil([&] { return main.window()->isVisible(); });
    auto& manager = ui::tarnwickWinManager(main);
    const std::string launch = R"({"type":2,"id":"987654321","password":null,"forceRelay":null})";
    for (auto _ : state) {
        const auto before = owner.instanceCount();
        main.spawn(manager.newSessionWindow(ui::WindowType::FileTransfer, "987654321", launch, false));
        ui::testing::pumpUntil([&] {
            return owner.instanceCount() > before && owner.instances().back()->hasWindow() &&
                   owner.instances().back()->window()->isVisible();
        });
        state.PauseTiming();
        owner.instances().back()->end();
        ui::testing::pumpUntil([&] { return owner.instanceCount() == before; });
        state.ResumeTiming();
    }
    main.end();
    ui::testing::pumpUntil([&] { return owner.instanceCount() == 0; });
}
BENCHMARK(BM_SessionWindowFirstShow)->Unit(benchmark::kMillisecond);

void BM_BareWidgetShow(benchmark::State& state)
{
    ui::testing::benchApp("window_manager_bench");
    for (auto _ : state) {
        QWidget window;
        window.resize(1300, 740);
        window.show();
        ui::testing::pumpUntil([&] { return window.isVisible(); });
        state.PauseTiming();
        window.hide();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareWidgetShow)->Unit(benchmark::kMillisecond);
VARNO_BENCH_RATIO(session_window_show, "a session window from newSessionWindow to its first show vs a bare QWidget",
                  "BM_SessionWindowFirstShow", "BM_BareWidgetShow", 0.0001);

} // namespace
