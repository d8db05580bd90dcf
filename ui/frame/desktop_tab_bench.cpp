// Rebuilding the main window with 20 tabs (every label and tooltip through the core's translate)
// beside the same rebuild with translation answered in the UI: there the binding offers no
// translate function, so each text is its own translation and no call leaves the UI.

#include <app_harness.h>
#include <bench_app.h>
#include <bench_ratio.h>
#include <desktop_tab_controller.h>
#include <icon_set.h>
#include <main_app.h>
#include <shell_neighbours.h>

#include <benchmark/benchmark.h>

#include <QVBoxLayout>

#include <set>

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

void rebuildWith20Tabs(benchmark::State& state, std::set<std::string> hiddenSymbols)
{
    ui::testing::benchApp("desktop_tab_bench");
    ui::testing::InstanceFixture f;
    if (!hiddenSymbols.empty()) {
        f.hideSymbols(std::move(hiddenSymbols));
    }
    f.init("main");
    showMainWindow(*f.instance);
    // One rebuild counted: the texts that reached the core.
    f.core.clearCalls();
    ui::reloadCurrentWindow(*f.instance);
    state.counters["core translations"] = double(f.core.callCount("translate"));
    standin_core::setCallRecording(false);
    for (auto _ : state) {
        ui::reloadCurrentWindow(*f.instance);
        QCoreApplication::processEvents();
    }
}

void BM_RebuildMainWindowTranslatedByTheCore(benchmark::State& state)
{
    rebuildWith20Tabs(state, {});
}
BENCHMARK(BM_RebuildMainWindowTranslatedByTheCore)->Unit(benchmark::kMillisecond);

void BM_RebuildMainWindowTranslatedInTheUi(benchmark::State& state)
{
    rebuildWith20Tabs(state, {"wire_translate"});
}
BENCHMARK(BM_RebuildMainWindowTranslatedInTheUi)->Unit(benchmark::kMillisecond);
// At most 1.5 x the rebuild without the core's translation.
VARNO_BENCH_RATIO(rebuild_20_tabs, "main window rebuild with 20 tabs: core translate vs translation in the UI",
                  "BM_RebuildMainWindowTranslatedByTheCore", "BM_RebuildMainWindowTranslatedInTheUi", 1 / 1.5);

} // namespace
