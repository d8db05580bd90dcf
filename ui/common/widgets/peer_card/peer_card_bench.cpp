// The cards stay light: painting one grid card with 25 tag dots costs at most 3 times drawing its
// two text lines alone; isPeerSelected takes the same time with 10 and 10,000 selected peers; a
// Shift range over 10,000 peers is timed (its target is under 5 ms); and 1,000 cards as rows of
// one delegate are built beside 1,000 cards built from widgets, time and heap side by side.

#include "peer_card.h"
#include "peer_card_delegate.h"

#include <bench_ratio.h>
#include <bench_root.h>
#include <shared_assets.h>

#include <benchmark/benchmark.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <malloc.h>

#include <chrono>
#include <memory>

namespace {

using ui::Peer;
using ui::PeerList;

// One window-wide root over the stand-in core, for the whole run.
struct Window : ui::testing::BenchRoot
{
    Window()
        : BenchRoot("peer_card_bench")
    {}
    static Window& get()
    {
        // Made at first use and never deleted, so no static destructor runs on it at exit. The
        // benchmarks share it, and what one sets in its models is still there for the next.
        static Window* window = new Window();
        return *window;
    }
    ui::UiInstance& instance() { return *fixture.instance; }
};

// The same arguments give the same peers. Ids count up from 100000000, each third peer from the
// first has an alias, and the even ones are online. Peer 0 is "Office PC 0" with
// "anna@host-0.local", the very texts that BM_PaintTheTwoTextLines draws.
PeerList peers(int count, int tags)
{
    PeerList list;
    for (int i = 0; i < count; ++i) {
        auto p = std::make_shared<Peer>();
        p->id = std::to_string(100000000 + i);
        p->alias = i % 3 == 0 ? "Office PC " + std::to_string(i) : "";
        p->username = "anna";
        p->hostname = "host-" + std::to_string(i) + ".local";
        p->platform = i % 2 ? "Windows" : "Mac OS";
        p->online = i % 2 == 0;
        for (int t = 0; t < tags; ++t) {
            p->tags.push_back("tag " + std::to_string(t));
        }
        list.push_back(std::move(p));
    }
    return list;
}

// A card view of one grid card, painted into an image as the view would paint it.
struct OneCard
{
    OneCard()
    {
        // The layout is shared by the whole window, so it is set here and does not depend on what
        // ran before.
        ui::peerCardUiType(w.instance()).set(ui::PeerUiType::grid);
        // 25 tags is exactly kMaxTagDots, the largest number of dots a card gets.
        model.setPeers(peers(1, 25));
        delegate = new ui::PeerCardDelegate(w.instance(), ui::PeerTabIndex::recent, view);
        option.rect = QRect(0, 0, 220, 140);
        option.font = view.font();
        image.fill(Qt::white);
    }
    Window& w = Window::get();
    QListView view;
    ui::PeerCardListModel model;
    ui::PeerCardDelegate* delegate = nullptr;
    QStyleOptionViewItem option;
    QImage image{220, 140, QImage::Format_ARGB32_Premultiplied};
};

void BM_PaintGridCardWith25Tags(benchmark::State& state)
{
    OneCard card;
    const QModelIndex index = card.model.index(0);
    for (auto _ : state) {
        // Made and ended inside the loop in both paint benchmarks, so the cost of a painter falls
        // on both sides of the ratio.
        QPainter painter(&card.image);
        card.delegate->paint(&painter, card.option, index);
    }
}
BENCHMARK(BM_PaintGridCardWith25Tags)->Unit(benchmark::kMicrosecond);

// The baseline: it makes the same card and image but draws only the two texts, with no avatar or
// dots, at fixed places and elided to fixed widths.
void BM_PaintTheTwoTextLines(benchmark::State& state)
{
    OneCard card;
    QFont title = card.option.font;
    title.setPixelSize(14);
    QFont user = card.option.font;
    user.setPixelSize(12);
    for (auto _ : state) {
        QPainter painter(&card.image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(user);
        painter.drawText(QRect(8, 69, 204, 16), Qt::AlignCenter | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText("anna@host-0.local", Qt::ElideRight, 204));
        // The font must be set before the text is elided, because fontMetrics() measures with the
        // painter's current font.
        painter.setFont(title);
        painter.drawText(QRect(22, 110, 160, 20), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText("Office PC 0", Qt::ElideRight, 160));
    }
}
BENCHMARK(BM_PaintTheTwoTextLines)->Unit(benchmark::kMicrosecond);
VARNO_BENCH_RATIO(card_paint, "grid card with 25 tag dots vs its two text lines (at most 3x)",
                  "BM_PaintGridCardWith25Tags", "BM_PaintTheTwoTextLines", 1.0 / 3.0);

// The tab model in multi-selection mode with `selected` of its shown peers selected.
struct Selection
{
    explicit Selection(int selected)
    {
        auto& tabs = w.root->peerTabModel;
        list = peers(selected, 0);
        tabs.setCurrentTabCachedPeers(list);
        // selectAll() can only take the peers the model shows by then, so the new list is set and
        // queued work finished before it is called.
        w.fixture.scheduler->runUntilIdle();
        tabs.setMultiSelectionMode(true);
        tabs.selectAll();
    }
    Window& w = Window::get();
    PeerList list;
};

// Each iteration asks for one peer that is selected, from the middle of the list, and one that is
// not. A search through a list would need about 5 and 10 steps with 10 peers but 5,000 and 10,000
// with 10,000, so the ratio of the two runs would show it.
void isPeerSelected(benchmark::State& state, int selected)
{
    Selection s(selected);
    const auto& tabs = s.w.root->peerTabModel;
    const std::string present = s.list[std::size_t(selected / 2)]->id;
    // Larger than any id peers() makes for these counts, so the lookup is sure to miss.
    const std::string absent = "999999999";
    for (auto _ : state) {
        // Keeps the compiler from dropping a call whose result is not used.
        benchmark::DoNotOptimize(tabs.isPeerSelected(present));
        benchmark::DoNotOptimize(tabs.isPeerSelected(absent));
    }
}
void BM_IsPeerSelected10(benchmark::State& state)
{
    isPeerSelected(state, 10);
}
void BM_IsPeerSelected10000(benchmark::State& state)
{
    isPeerSelected(state, 10000);
}
BENCHMARK(BM_IsPeerSelected10);
BENCHMARK(BM_IsPeerSelected10000);
VARNO_BENCH_RATIO(selected_constant, "isPeerSelected with 10,000 vs 10 selected (at most 2x)", "BM_IsPeerSelected10000",
                  "BM_IsPeerSelected10", 0.5);

void BM_ShiftRangeOver10000(benchmark::State& state)
{
    Selection s(10000);
    auto& tabs = s.w.root->peerTabModel;
    for (auto _ : state) {
        // Untimed preparation of each round: the selection mode is restarted and the first peer
        // becomes the start of the range. Shift has to be up for that click, or it would itself
        // count as a range. Only the Shift click on the last peer is timed.
        state.PauseTiming();
        tabs.setMultiSelectionMode(false);
        tabs.setMultiSelectionMode(true);
        tabs.setShiftDown(false);
        tabs.select(s.list.front());
        tabs.setShiftDown(true);
        state.ResumeTiming();
        tabs.select(s.list.back());
    }
    // Shows how many peers the last round selected, as a check that the timed call really covered
    // the range.
    state.counters["selected"] = double(tabs.selectedPeers().size());
}
BENCHMARK(BM_ShiftRangeOver10000)->Unit(benchmark::kMillisecond);

// A card as a tree of widgets: what the delegate replaces.
QWidget* widgetCard(const Peer& peer, QWidget* parent)
{
    // A card is ten widgets here: three frames, the image, four labels, the tag strip and the
    // button. A thousand cards are thus some 10,000 widgets, against a single view with a
    // delegate.
    auto* card = new QFrame(parent);
    card->setFixedSize(220, 140);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    auto* avatar = new QFrame(card);
    auto* upper = new QVBoxLayout(avatar);
    upper->addWidget(ui::getPlatformImage(QString::fromStdString(peer.platform), 60, avatar), 0, Qt::AlignHCenter);
    upper->addWidget(new QLabel(QString::fromStdString(peer.username + "@" + peer.hostname), avatar));
    upper->addWidget(new QLabel(QString::fromStdString(peer.note), avatar));
    auto* tags = new QWidget(avatar);
    // An empty strip that only takes up the room of the dots: none is painted, so the peer's tags
    // add no cost to this side.
    tags->setFixedSize(130, 8);
    upper->addWidget(tags);
    column->addWidget(avatar);
    auto* footer = new QFrame(card);
    auto* row = new QHBoxLayout(footer);
    row->addWidget(new QLabel(QStringLiteral("●"), footer));
    row->addWidget(new QLabel(QString::fromStdString(peer.alias.empty() ? peer.id : peer.alias), footer), 1);
    row->addWidget(new QToolButton(footer));
    column->addWidget(footer);
    return card;
}

std::size_t heapInUse()
{
    // Bytes now allocated from malloc's arenas. Large blocks that glibc maps separately are
    // counted in another field and are not included.
    return mallinfo2().uordblks;
}

// Built once each: the time until the list is laid out and shown, and the heap it holds.
void BM_Build1000DelegateRows(benchmark::State& state)
{
    Window& w = Window::get();
    // Made before the first heap reading, so the peers themselves are not counted in the result.
    const auto list = peers(1000, 3);
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        const auto start = std::chrono::steady_clock::now();
        auto view = std::make_unique<QListView>();
        auto model = std::make_unique<ui::PeerCardListModel>();
        model->setPeers(list);
        view->setModel(model.get());
        view->setItemDelegate(new ui::PeerCardDelegate(w.instance(), ui::PeerTabIndex::recent, *view));
        view->setViewMode(QListView::IconMode);
        view->resize(720, 600);
        view->show();
        // show() leaves layout and paint events in the queue; running them here brings them into
        // the measured time.
        QCoreApplication::processEvents();
        // Taken before the heap is read and before the view and model are destroyed at the end of
        // the round, so neither is part of the time.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.counters["heap_kb"] = double(heapInUse() - before) / 1024.0;
    }
}
// UseManualTime() reports the time passed to SetIterationTime() rather than that of the whole loop
// body. With one iteration, the heap figure belongs to that single build.
BENCHMARK(BM_Build1000DelegateRows)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Build1000CardWidgets(benchmark::State& state)
{
    // Called for its effect alone: the shared root must exist before the clock starts and the heap
    // is read, even if this benchmark runs by itself.
    Window::get();
    const auto list = peers(1000, 3);
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        const auto start = std::chrono::steady_clock::now();
        auto container = std::make_unique<QWidget>();
        auto* column = new QVBoxLayout(container.get());
        for (const auto& peer : list) {
            column->addWidget(widgetCard(*peer, container.get()));
        }
        container->resize(720, 600);
        container->show();
        QCoreApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Read while the container is still alive, so it covers all the cards with their layouts
        // and texts.
        state.counters["heap_kb"] = double(heapInUse() - before) / 1024.0;
    }
}
// Printed side by side in the table, not paired: each is built once.
BENCHMARK(BM_Build1000CardWidgets)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
