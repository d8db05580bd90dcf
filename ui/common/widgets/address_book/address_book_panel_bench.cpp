// Rebuilding the tag list of a book with 500 tags: the chips made and laid out in the 200 px side
// panel's flow, then the old ones deleted (aim: under 16 ms, the benchmark's time), against
// the same number of plain labels in a column laid out and deleted (at most 3 times their cost).

#include "address_book_panel.h"

#include <address_book_tag.h>
#include <bench_ratio.h>
#include <bench_root.h>

#include <benchmark/benchmark.h>

#include <QLayout>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTags = 500;

struct Window : ui::testing::BenchRoot
{
    Window()
        : BenchRoot("address_book_panel_bench")
    {
        auto book = std::make_shared<ui::Ab>(*fixture.instance, std::weak_ptr<ui::AbModel*>(),
                                             ui::AbProfile{"guid-p", ui::kPersonalAddressBookName, {}, {}, 3}, true);
        std::vector<std::string> tags;
        for (int i = 0; i < kTags; ++i) {
            tags.push_back("Tag number " + std::to_string(i));
        }
        book->tags.set(tags);
        book->selectedTags.set({"Tag number 3", "Tag number 250"});
        root->abModel.addressbooks.set({book});
        root->abModel.currentName.set(ui::kPersonalAddressBookName);
    }
    static Window& get()
    {
        static Window* window = new Window();
        return *window;
    }
};

// Lays `content` out at the side panel's width, as the scroll area does.
void layOut(QWidget& content)
{
    const int height = content.layout()->heightForWidth(ui::AddressBook::kSidePanelWidth);
    content.resize(ui::AddressBook::kSidePanelWidth, std::max(height, content.layout()->minimumSize().height()));
    content.layout()->activate();
}

void BM_RebuildTagList500(benchmark::State& state)
{
    Window& w = Window::get();
    for (auto _ : state) {
        auto content = std::make_unique<QWidget>();
        auto chips = ui::buildAbTagChips(*w.fixture.instance, w.root->abModel, *content);
        layOut(*content);
        benchmark::DoNotOptimize(chips.back()->geometry());
        content.reset();
    }
}
BENCHMARK(BM_RebuildTagList500)->Unit(benchmark::kMillisecond);

void BM_PlainLabels500(benchmark::State& state)
{
    Window::get();
    ui::testing::plainLabelColumn(state, kTags, "Tag number", layOut);
}
BENCHMARK(BM_PlainLabels500)->Unit(benchmark::kMillisecond);

VARNO_BENCH_RATIO(ab_tag_list_rebuild, "tag list rebuild, 500 chips in the flow vs 500 labels in a column (at most 3x)",
                  "BM_RebuildTagList500", "BM_PlainLabels500", 1.0 / 3.0);

} // namespace
