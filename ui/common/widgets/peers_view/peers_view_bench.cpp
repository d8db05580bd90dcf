// The peer views stay within a frame: matchPeers (filter, sort, lower-cased search) over 1,000,
// 5,000 and 20,000 peers, at most 3 times lower-casing the fields it reads alone (the 1,000 must
// stay under 8 ms, half a 60 Hz frame, since it runs on every keystroke); the loader's merge of
// four lists of 5,000 peers with an online answer applied, at most 3 times copying those records
// (target under 16 ms); 1,000 cards reset and laid out, then one scroll frame (a page scrolled,
// the viewport painted, the visibility recomputed; target under 16.7 ms; the peer cards'
// benchmark prints 1,000 cards built from widgets); and the idle cost of one view on screen in
// timer firings per second over 60 s of virtual time (the loop alone gives about 3.3).

#include "match_peers.h"
#include "peers_view.h"

#include <all_peers_loader.h>
#include <bench_ratio.h>
#include <bench_root.h>
#include <peer_card.h>

#include <benchmark/benchmark.h>

#include <QScrollBar>

#include <chrono>
#include <memory>

namespace {

using ui::Peer;
using ui::PeerList;

// Ids stay nine digits long, and the salt shifts the whole series: salt 1 starts at 100104729,
// then 100112648. The product stays within int for the sizes used here (20,000 × 7919 is about 158
// million), and it stays below the modulus, so no id repeats within a list.
PeerList peers(int count, int salt = 0)
{
    PeerList list;
    for (int i = 0; i < count; ++i) {
        auto p = std::make_shared<Peer>();
        p->id = std::to_string(100000000 + (i * 7919 + salt * 104729) % 899999999);
        p->alias = i % 3 == 0 ? "Office PC " + std::to_string(i) : "";
        p->username = i % 2 ? "anna" : "Tomas";
        p->hostname = "Host-" + std::to_string(i) + ".local";
        p->platform = i % 2 ? "Windows" : "Mac OS";
        p->online = i % 4 == 0;
        p->note = "rack " + std::to_string(i % 40);
        list.push_back(std::move(p));
    }
    return list;
}

void BM_MatchPeers(benchmark::State& state)
{
    const auto list = peers(int(state.range(0)));
    // No generated id is empty, so the filter passes every peer: its call is paid for each one
    // without making the later steps cheaper.
    const ui::PeerFilter filter = [](const Peer& p) { return !p.id.empty(); };
    for (auto _ : state) {
        // The capitals in the search make case folding matter: regardless of case, "host-1" is in
        // 111 of the first 1,000 hostnames (1, 10 to 19, 100 to 199). DoNotOptimize keeps the
        // compiler from dropping the unused result.
        benchmark::DoNotOptimize(matchPeers(" HOST-1 ", "Remote Host", list, ui::PeerTabIndex::ab, true, filter));
    }
}
BENCHMARK(BM_MatchPeers)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The work no search can skip: each field it reads and the sort key, lower-cased once.
void BM_LowerCaseTheFields(benchmark::State& state)
{
    const auto list = peers(int(state.range(0)));
    for (auto _ : state) {
        for (const auto& p : list) {
            // The hostname stands here twice, once as a searched field and once as the sort key,
            // because BM_MatchPeers sorts by "Remote Host". That makes 6,000 conversions for 1,000
            // peers.
            for (const std::string* field : {&p->id, &p->hostname, &p->username, &p->alias, &p->note, &p->hostname}) {
                benchmark::DoNotOptimize(QString::fromStdString(*field).toLower());
            }
        }
    }
}
BENCHMARK(BM_LowerCaseTheFields)->Arg(1000)->Unit(benchmark::kMillisecond);
// The names must match the registered ones with the argument appended, or the pair can't be found.
// The bound is the 3x turned round: with 1 ms for the fields, matchPeers may take 3 ms, a ratio of
// 1/3.
VARNO_BENCH_RATIO(match_peers, "matchPeers over 1,000 peers vs lower-casing the fields it reads (at most 3x)",
                  "BM_MatchPeers/1000", "BM_LowerCaseTheFields/1000", 1.0 / 3.0);

// The four salts keep the ids apart: two series could only meet where a multiple of 7919 equals
// one to three times 104729, which doesn't happen. The merge therefore gets 20,000 distinct peers
// and no duplicates to drop.
struct Lists
{
    PeerList books = peers(5000, 1);
    PeerList group = peers(5000, 2);
    PeerList lan = peers(5000, 3);
    PeerList recent = peers(5000, 4);
};

void BM_LoaderMergeAndOnlineAnswer(benchmark::State& state)
{
    const Lists lists;
    std::set<std::string> onlines;
    std::set<std::string> offlines;
    // The ids come from two lists that share none, so no peer is named both online and offline.
    for (std::size_t i = 0; i < 20; ++i) {
        onlines.insert(lists.recent[i]->id);
        offlines.insert(lists.books[i]->id);
    }
    for (auto _ : state) {
        auto merged = ui::mergeAutocompletePeers(lists.books, lists.group, lists.lan, lists.recent, {});
        // Twenty records stand for the part on display, and the answer is applied to them as well
        // as to the full list. The merge must yield at least 20, or the range would run past its
        // end.
        std::vector<Peer> shown(merged.begin(), merged.begin() + 20);
        ui::updateAutocompletePeerOnlineStates(merged, onlines, offlines);
        ui::updateAutocompletePeerOnlineStates(shown, onlines, offlines);
        benchmark::DoNotOptimize(merged.data());
    }
}
BENCHMARK(BM_LoaderMergeAndOnlineAnswer)->Unit(benchmark::kMillisecond);

void BM_CopyTheFourLists(benchmark::State& state)
{
    const Lists lists;
    for (auto _ : state) {
        std::vector<Peer> copies;
        // Room for 4 × 5,000 records up front keeps reallocation out of the reference time.
        copies.reserve(20000);
        for (const PeerList* list : {&lists.books, &lists.group, &lists.lan, &lists.recent}) {
            for (const auto& p : *list) {
                copies.push_back(*Peer::copy(*p));
            }
        }
        benchmark::DoNotOptimize(copies.data());
    }
}
BENCHMARK(BM_CopyTheFourLists)->Unit(benchmark::kMillisecond);
VARNO_BENCH_RATIO(loader_merge, "loader merge of 4 x 5,000 with an online answer vs copying them (at most 3x)",
                  "BM_LoaderMergeAndOnlineAnswer", "BM_CopyTheFourLists", 1.0 / 3.0);

// One main window with its window-wide root over the stand-in core, for the whole run.
struct Window : ui::testing::BenchRoot
{
    Window()
        : BenchRoot("peers_view_bench")
    {
        // The loads and online queries that a shown view sends get an empty answer; the peers come
        // in through load() instead.
        fixture.core.answer("mainLoadFavPeers", nullptr);
        fixture.core.answer("queryOnlines", nullptr);
    }
    static Window& get()
    {
        // Created on the first call and deliberately not deleted, so no widget destructor runs
        // during static destruction at exit.
        static Window* window = new Window();
        return *window;
    }
    // Hands the peers over as a load event whose list is a JSON string, so the cost of writing the
    // JSON is part of the measured reset.
    void load(const PeerList& list)
    {
        nlohmann::ordered_json items = nlohmann::ordered_json::array();
        for (const auto& p : list) {
            items.push_back(p->toJson());
        }
        root->favoritePeersModel.updatePeers({{"name", "load_fav_peers"}, {"peers", items.dump()}});
    }
};

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_1000CardsResetLayoutAndOneScrollFrame(benchmark::State& state)
{
    Window& w = Window::get();
    ui::peerCardUiType(*w.fixture.instance).set(ui::PeerUiType::grid);
    ui::FavoritePeersView view(*w.fixture.instance, w.root->favoritePeersModel);
    view.resize(720, 600);
    view.show();
    QCoreApplication::processEvents();
    QPixmap frame(view.size());
    const auto first = peers(1000, 5);
    const auto second = peers(1000, 6);
    bool flip = false;
    double resetMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The two lists alternate and share no id, so each reset replaces every card instead of
        // repeating the list already shown.
        w.load((flip = !flip) ? first : second);
        // Forces the layout now. Qt may otherwise put it off until it is needed, and its cost
        // would land in the scroll frame below.
        view.cards().doItemsLayout();
        resetMs = msSince(start);
        const auto scroll = std::chrono::steady_clock::now();
        auto* bar = view.cards().verticalScrollBar();
        bar->setValue(bar->value() + view.cards().viewport()->height());
        view.cards().viewport()->render(&frame);
        // Only the scroll frame counts as iteration time, given in seconds: 12 ms is passed as
        // 0.012. The reset goes into a counter, which keeps the value of the last iteration.
        state.SetIterationTime(msSince(scroll) / 1000.0);
    }
    state.counters["reset_and_layout_ms"] = resetMs;
}
BENCHMARK(BM_1000CardsResetLayoutAndOneScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

// Every timer task the instance runs, counted on the way through.
class CountingScheduler final : public ui::Scheduler
{
public:
    explicit CountingScheduler(ui::ManualScheduler& inner)
        : m_inner(inner)
    {}
    std::int64_t nowMs() const override { return m_inner.nowMs(); }
    std::int64_t epochMs() const override { return m_inner.epochMs(); }
    ui::TimerHandle singleShot(std::int64_t ms, std::function<void()> task) override
    {
        return m_inner.singleShot(ms, counted(std::move(task)));
    }
    ui::TimerHandle periodic(std::int64_t ms, std::function<void()> task) override
    {
        return m_inner.periodic(ms, counted(std::move(task)));
    }
    // Posted tasks pass through uncounted, since they wait for no timer.
    void post(std::function<void()> task) override { m_inner.post(std::move(task)); }

    std::size_t firings = 0;

private:
    std::function<void()> counted(std::function<void()> task)
    {
        // The wrapper holds a plain pointer to this scheduler, which must outlive every task it
        // has handed on.
        return [this, task = std::move(task)] {
            ++firings;
            task();
        };
    }
    ui::ManualScheduler& m_inner;
};

void BM_IdleTimerFiringsPerSecond(benchmark::State& state)
{
    ui::testing::benchApp("peers_view_bench");
    for (auto _ : state) {
        ui::testing::InstanceFixture fixture;
        auto counting = std::make_shared<CountingScheduler>(*fixture.scheduler);
        // The fixture's instance is replaced before init and before the view exists, so the timers
        // both start go through the counter.
        fixture.instance = std::make_unique<ui::UiInstance>(fixture.host, counting);
        fixture.init("main");
        auto root = ui::FFI::create(*fixture.instance);
        fixture.instance->registry().put<ui::FFI>("", root, true);
        fixture.core.answer("mainLoadFavPeers", nullptr);
        fixture.core.answer("queryOnlines", nullptr);
        auto view = std::make_unique<ui::FavoritePeersView>(*fixture.instance, root->favoritePeersModel);
        view->resize(720, 600);
        view->show();
        QCoreApplication::processEvents();
        fixture.scheduler->advance(1000);
        // The first virtual second covers start-up; dropping its firings leaves only the steady
        // state.
        counting->firings = 0;
        // Advancing in steps lets Qt deliver its own events after each virtual second. 200 firings
        // over the 60 steps would give 3.3 per second.
        for (int second = 0; second < 60; ++second) {
            fixture.scheduler->advance(1000);
            QCoreApplication::processEvents();
        }
        state.counters["firings_per_s"] = double(counting->firings) / 60.0;
        view->hide();
        counting->firings = 0;
        fixture.scheduler->advance(60000);
        state.counters["hidden_firings_per_s"] = double(counting->firings) / 60.0;
        // The view refers to a model inside the root, so it goes first; the registry then gives up
        // its own hold on the root.
        view.reset();
        root.reset();
        fixture.instance->registry().clear();
    }
}
// One iteration is enough: the results are counts over virtual time, which do not depend on how
// fast the machine runs.
BENCHMARK(BM_IdleTimerFiringsPerSecond)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
