// Rebuilding the main window with 20 tabs (every label and tooltip through the core's translate)
// beside the same rebuild with translation answered in the UI: an instance never bound to the
// core answers each text with itself, as the demo core does, without the round trip. A rebuild
// makes no other core call.

#include <app_harness.h>
#include <bench_app.h>
#include <bench_ratio.h>
#include <desktop_tab_controller.h>
#include <icon_set.h>
#include <main_app.h>
#include <shell_neighbours.h>

#include <benchmark/benchmark.h>

#include <QVBoxLayout>

namespace {

constexpr int kTabs = 20;

// The main window's root view over a `main` tab model of Home and 19 remote tabs, shown.
void showMainWindow(ui::UiInstance& instance)
{
    auto controller = std::make_shared<ui::DesktopTabController>(instance, ui::DesktopTabType::main);
    for (int i = 0; i < kTabs; ++i) {
        ui::TabInfo tab;
        tab.key = i == 0 ? "Home" : std::to_string(100000000 + i * 7919);
        tab.label = tab.key;
        tab.selectedIcon = i == 0 ? ui::icons::kHome : ui::icons::kDesktopWindows;
        tab.unselectedIcon = tab.selectedIcon;
        tab.page = new QWidget;
        if (i > 0) {
            tab.onClose = [] {};
        }
        controller->add(std::move(tab));
    }
    instance.registry().put<ui::DesktopTabController>("", controller);
    auto* window = instance.window();
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ui::MainApp(instance, window));
    window->resize(1280, 720);
    window->show();
    QCoreApplication::processEvents();
}

void rebuildWith20Tabs(benchmark::State& state, bool boundToTheCore)
{
    ui::testing::benchApp("desktop_tab_bench");
    ui::testing::InstanceFixture f;
    if (boundToTheCore) {
        f.init("main");
    }
    showMainWindow(*f.instance);
    // One rebuild counted: the texts that reached the core (all of its calls).
    f.core.clearCalls();
    ui::reloadCurrentWindow(*f.instance);
    state.counters["core calls"] = double(f.core.calls().size());
    standin_core::setCallRecording(false);
    for (auto _ : state) {
        ui::reloadCurrentWindow(*f.instance);
        QCoreApplication::processEvents();
    }
}

void BM_RebuildMainWindowTranslatedByTheCore(benchmark::State& state)
{
    rebuildWith20Tabs(state, true);
}
BENCHMARK(BM_RebuildMainWindowTranslatedByTheCore)->Unit(benchmark::kMillisecond);

void BM_RebuildMainWindowTranslatedInTheUi(benchmark::State& state)
{
    rebuildWith20Tabs(state, false);
}
BENCHMARK(BM_RebuildMainWindowTranslatedInTheUi)->Unit(benchmark::kMillisecond);
// At most 1.5 x the rebuild without the core's translation.
VARNO_BENCH_RATIO(rebuild_20_tabs, "main window rebuild with 20 tabs: core translate vs translation in the UI",
                  "BM_RebuildMainWindowTranslatedByTheCore", "BM_RebuildMainWindowTranslatedInTheUi", 1 / 1.5);

} // namespace
