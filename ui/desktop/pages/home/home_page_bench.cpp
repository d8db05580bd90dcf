// The home page's lists: a recent-peer load's work once the core has answered (decode, own ID
// filter, the peers, the online flags, the model's reset) for 10,000 peers beside
// nlohmann::json::parse of the same text; and scrolling the recent list by one page with 100,000
// rows (layout and paint of the visible tiles) beside a QListView over a QStringListModel.

#include "home_helpers.h"
#include "peer_list_model.h"

#include <bench_app.h>
#include <bench_ratio.h>
#include <fake_host.h>
#include <theme.h>

#include <benchmark/benchmark.h>

#include <QPixmap>
#include <QScrollBar>
#include <QStringListModel>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

std::string recentText(int count)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (int i = 0; i < count; ++i) {
        list.push_back({{"id", std::to_string(100000000 + i)},
                        {"alias", i % 3 == 0 ? "Peer " + std::to_string(i) : ""},
                        {"hostname", "host-" + std::to_string(i) + ".local"},
                        {"username", "user"},
                        {"platform", i % 2 ? "Windows" : "Mac OS"}});
    }
    return list.dump();
}

std::map<std::string, bool> onlinesOf(int count)
{
    std::map<std::string, bool> onlines;
    for (int i = 0; i < count; i += 2) {
        onlines[std::to_string(100000000 + i)] = true;
    }
    return onlines;
}

void load(ui::PeerListModel& model, const std::string& text, const std::map<std::string, bool>& onlines)
{
    auto decoded = ui::decodeRecentPeers(text, "123456789");
    model.setPeers(std::move(std::get<std::vector<ui::Peer>>(decoded)));
    model.applyOnline(onlines);
}

void BM_RecentPeersLoad(benchmark::State& state)
{
    const std::string text = recentText(10000);
    const auto onlines = onlinesOf(10000);
    for (auto _ : state) {
        // A new model each time: every load of the page resets its rows.
        ui::PeerListModel model;
        load(model, text, onlines);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_RecentPeersLoad)->Unit(benchmark::kMillisecond);

void BM_JsonParseOfTheSameText(benchmark::State& state)
{
    const std::string text = recentText(10000);
    for (auto _ : state) {
        auto json = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(json.size());
    }
}
BENCHMARK(BM_JsonParseOfTheSameText)->Unit(benchmark::kMillisecond);

// A 1000-peer load stays under a frame (16 ms); printed, not gated.
void BM_RecentPeersLoad1000(benchmark::State& state)
{
    const std::string text = recentText(1000);
    const auto onlines = onlinesOf(1000);
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ui::PeerListModel model;
        load(model, text, onlines);
        worstMs = std::max(worstMs,
                           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["worst_ms"] = worstMs;
    if (state.iterations() > 1) {
        std::printf("1000-peer load: worst %.2f ms (aim: under 16 ms)\n", worstMs);
    }
}
BENCHMARK(BM_RecentPeersLoad1000)->Unit(benchmark::kMillisecond);

// A shown list of 368 x 420, scrolled by a page and painted into a picture.
struct Scroller
{
    void scrollAndPaint()
    {
        auto* bar = view->verticalScrollBar();
        bar->setValue(bar->value() + bar->pageStep() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
        view->viewport()->render(&picture);
    }
    QListView* view = nullptr;
    QPixmap picture{368, 420};
};

struct Instance
{
    Instance()
    {
        ui::testing::benchApp("home_page_bench");
        ui::MyTheme::applyToWindow(*instance, ui::ThemeMode::light);
    }
    std::shared_ptr<ui::QtScheduler> scheduler = std::make_shared<ui::QtScheduler>();
    ui::testing::FakeHost host{*scheduler};
    std::unique_ptr<ui::UiInstance> instance = std::make_unique<ui::UiInstance>(host, scheduler);
};

void BM_ScrollThePeerList(benchmark::State& state)
{
    Instance bench;
    ui::PeerListModel model;
    load(model, recentText(100000), onlinesOf(100000));
    ui::PeerListView view(*bench.instance, &model, {});
    view.resize(368, 420);
    view.show();
    Scroller scroller{&view};
    for (auto _ : state) {
        scroller.scrollAndPaint();
    }
}
BENCHMARK(BM_ScrollThePeerList)->Unit(benchmark::kMicrosecond);

void BM_ScrollAStringList(benchmark::State& state)
{
    Instance bench;
    ui::PeerListModel peers;
    load(peers, recentText(100000), {});
    QStringList names;
    for (int i = 0; i < peers.rowCount(); ++i) {
        names.push_back(peers.index(i).data().toString());
    }
    QStringListModel model(names);
    QListView view;
    view.setModel(&model);
    view.setUniformItemSizes(true);
    view.resize(368, 420);
    view.show();
    Scroller scroller{&view};
    for (auto _ : state) {
        scroller.scrollAndPaint();
    }
}
BENCHMARK(BM_ScrollAStringList)->Unit(benchmark::kMicrosecond);

} // namespace

VARNO_BENCH_RATIO(recent_load, "recent-peer load vs json parse (10,000 peers)", "BM_RecentPeersLoad",
                  "BM_JsonParseOfTheSameText", 1.0 / 3);
// A page of rows painted straight from the tile's layout, against one line of text per row.
VARNO_BENCH_RATIO(list_scroll, "peer list scroll vs string list (100,000 rows)", "BM_ScrollThePeerList",
                  "BM_ScrollAStringList", 0.5);
