// Opening a folder of 10^5 entries in a pane's list against a plain list view of the same names,
// one paint of the visible page at 10^5 entries against 100, and a Shift-click range over 10^5
// shown entries against copying the same range.

#include "file_list_view.h"

#include <bench_app.h>
#include <bench_ratio.h>
#include <file_model.h>
#include <fuzz_instance.h>

#include <benchmark/benchmark.h>

#include <QImage>
#include <QListView>
#include <QStringListModel>

namespace {

using namespace ui::ft;

// The multiplier shares no factor with the prime 100003, so the names do not repeat for counts up
// to that modulus, yet they come out of order: i = 0, 1, 2, 3 gives 0, 48271, 96542, 44810.
// Nothing is random, so two calls with the same count build equal contents in separate objects.
FileDirectoryPtr folder(std::size_t count)
{
    auto dir = std::make_shared<FileDirectory>();
    dir->path = "/Users/demo/big";
    for (std::size_t i = 0; i < count; ++i) {
        auto e = std::make_shared<Entry>();
        e->name = "File_" + std::to_string((i * 48271) % 100'003) + ".dat";
        e->path = dir->path + "/" + e->name;
        e->entryKind = i % 10 == 0 ? 1 : 4;
        e->size = std::int64_t(i * 104729 % 1'000'000);
        e->modifiedAt = 1'700'000'000 + std::int64_t(i * 7919 % 100'000);
        dir->entries.push_back(e);
    }
    return dir;
}

// One pane's list over a session whose root is gone: nothing reaches the core.
struct Pane : ui::testing::FuzzInstance
{
    Pane()
        : model(*instance, std::weak_ptr<ui::FFI>(), FileSessionLinks{})
        , view(*instance, model.localController, search, links())
    {
        view.resize(600, 800);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        // With the attribute above, show() takes the widget through its normal show and layout
        // handling without putting a window on the screen.
        view.show();
        QCoreApplication::processEvents();
    }
    static FileListView::Links links()
    {
        FileListView::Links l;
        l.peerVersion = [] { return std::string("1.4.0"); };
        l.doubleClickInterval = [] { return std::int64_t(500); };
        l.showMenu = [](ui::PopupMenuItems, QPoint) -> ui::Task<void> { co_return; };
        return l;
    }
    void paint()
    {
        view.list().viewport()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }

    // The order of these members matters: the view is built from the model's controller and the
    // search value, so both must be declared before it, and it is destroyed before them.
    FileModel model;
    ui::Rx<std::string> search;
    FileListView view;
    QImage image{600, 800, QImage::Format_ARGB32_Premultiplied};
};

void BM_OpenPaneFolder(benchmark::State& state)
{
    ui::testing::benchApp("file_pane_bench");
    Pane pane;
    // Two folders built ahead of the loop alternate, so each set() hands over a different pointer
    // from the one in place, and building the entries is not timed.
    const FileDirectoryPtr folders[] = {folder(100'000), folder(100'000)};
    std::size_t i = 0;
    for (auto _ : state) {
        pane.model.localController.directory.set(folders[i++ % 2]);
        // The rows are laid out before the paint, as the event loop would.
        pane.view.list().doItemsLayout();
        pane.paint();
    }
}

void BM_OpenPlainListView(benchmark::State& state)
{
    ui::testing::benchApp("file_pane_bench");
    QStringList names;
    const auto dir = folder(100'000);
    // The conversion to QString happens once, ahead of the loop, so the reference time covers only
    // the model reset, the layout and the paint.
    for (const auto& entry : dir->entries) {
        names.push_back(QString::fromStdString(entry->name));
    }
    QStringListModel model;
    QListView view;
    view.setModel(&model);
    // Uniform sizes let the view measure one item and reuse the result, which keeps the reference
    // fast at this many rows.
    view.setUniformItemSizes(true);
    view.resize(600, 800);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    QCoreApplication::processEvents();
    QImage image(600, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        model.setStringList(names);
        view.doItemsLayout();
        view.viewport()->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void paintPage(benchmark::State& state, std::size_t count)
{
    ui::testing::benchApp("file_pane_bench");
    Pane pane;
    pane.model.localController.directory.set(folder(count));
    // Runs the events that the new folder has queued, so that the loop times painting and not the
    // first layout.
    QCoreApplication::processEvents();
    for (auto _ : state) {
        pane.paint();
    }
    // Reports the zero-based row found just above the bottom edge of the viewport, or -1 when no
    // item lies there, which shows how far down the painted page was filled.
    state.counters["rows"] = pane.view.list().indexAt(QPoint(5, pane.view.list().viewport()->height() - 5)).row();
}

void BM_PaintPageOf100000(benchmark::State& state)
{
    paintPage(state, 100'000);
}

void BM_PaintPageOf100(benchmark::State& state)
{
    paintPage(state, 100);
}

void BM_ShiftRange(benchmark::State& state)
{
    // The folder itself is dropped at the end of this statement; the copied vector shares
    // ownership of the entries and keeps them alive.
    const auto shown = folder(100'000)->entries;
    SelectedItems selection(true);
    for (auto _ : state) {
        // Putting the selection back to one entry also releases the range of the previous pass, so
        // it is kept out of the timing.
        state.PauseTiming();
        selection.selectAll({shown[1]});
        state.ResumeTiming();
        // The selected entry sits at position 1 and the clicked one at 99,999, so the range holds
        // 99,999 entries, and finding the clicked one scans the whole list.
        onSelectedChanged(selection, shown, shown.back(), ClickKeys::shift);
        benchmark::DoNotOptimize(selection.items.get().data());
    }
}

void BM_CopyRange(benchmark::State& state)
{
    const auto shown = folder(100'000)->entries;
    for (auto _ : state) {
        // Copies the same 99,999 shared pointers, raising each reference count; the vector dies
        // inside the loop, so releasing them is timed too.
        std::vector<EntryPtr> range(shown.begin() + 1, shown.end());
        benchmark::DoNotOptimize(range.data());
    }
}

} // namespace

BENCHMARK(BM_OpenPaneFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPlainListView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintPageOf100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintPageOf100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShiftRange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyRange)->Unit(benchmark::kMicrosecond);

// The ratio is the reference's time over ours: at least 1/3, 1/1.5 and 1/5.
VARNO_BENCH_RATIO(open_pane, "open a pane folder of 10^5 vs a plain list view", "BM_OpenPaneFolder",
                  "BM_OpenPlainListView", 1.0 / 3);
// With 200 µs for the small folder, the large one may take up to 300 µs, since 200 / 300 just
// reaches 1 / 1.5.
VARNO_BENCH_RATIO(paint_page, "paint the visible page, 10^5 vs 100 entries", "BM_PaintPageOf100000",
                  "BM_PaintPageOf100", 1.0 / 1.5);
// The range may cost up to five times the bare copy, which leaves room for the position scans, the
// drive filter and the selection update.
VARNO_BENCH_RATIO(shift_range, "a Shift range over 10^5 vs a vector copy", "BM_ShiftRange", "BM_CopyRange", 1.0 / 5);
