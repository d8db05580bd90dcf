// Opening a folder of 10^5 entries against parsing its text alone, and job progress on a large
// table against a small one.

#include "directory.h"
#include "job_controller.h"

#include <bench_app.h>
#include <bench_ratio.h>
#include <fuzz_instance.h>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::ordered_json;

// Built once, on first use, and shared by both folder benchmarks, so they read the same bytes. One
// entry in ten has type 1. Names come out shuffled but distinct, since 48271 and the prime 100,003
// share no factor: i = 1, 2, 3 gives 48271, 96542 and 44810. The 64-bit index matters because the
// size product reaches about 10^10.
const std::string& folderText()
{
    static const std::string text = [] {
        ordered_json entries = ordered_json::array();
        for (std::int64_t i = 0; i < 100'000; ++i) {
            entries.push_back({{"entry_type", i % 10 == 0 ? 1 : 4},
                               {"modified_time", 1'700'000'000 + (i * 7919) % 100'000},
                               {"name", "File_" + std::to_string((i * 48271) % 100'003) + ".dat"},
                               {"size", (i * 104729) % 1'000'000}});
        }
        return ordered_json{{"id", 0}, {"path", "/Users/demo/big"}, {"entries", entries}}.dump();
    }();
    return text;
}

void BM_ParseFolderText(benchmark::State& state)
{
    const auto& text = folderText();
    for (auto _ : state) {
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
    }
}

// Times the parse together with what opening adds to it: building the listing, sorting it by name
// and matching an earlier selection against the new entries.
void BM_OpenFolder(benchmark::State& state)
{
    const auto& text = folderText();
    auto first = ui::ft::FileDirectory::fromJsonText(text);
    first->format(false);
    ui::ft::SelectedItems selection(true);
    std::vector<ui::ft::EntryPtr> selected;
    // The picks are spread over the listing; the last index is 999 * 97 = 96,903, inside the
    // 100,000 entries.
    for (std::size_t i = 0; i < 1000; ++i) {
        selected.push_back(first->entries[i * 97]);
    }
    for (auto _ : state) {
        // Refilling the selection is untimed and gives every iteration the same 1000 entries to
        // reconcile, whatever the last one left.
        state.PauseTiming();
        selection.selectAll(selected);
        state.ResumeTiming();
        auto listing = ui::ft::FileDirectory::fromJsonText(text);
        listing->format(false, ui::ft::SortBy::name);
        selection.reconcile(listing->entries);
        benchmark::DoNotOptimize(listing->entries.data());
    }
}

struct Jobs : ui::testing::FuzzInstance
{
    // Gives the controller neither a session nor dialogs, and prepares ids and events up front, so
    // string building stays out of the timed loop.
    explicit Jobs(int count)
        : controller(
              *instance, [] { return std::optional<bridge::SessionId>(); }, [] { return nullptr; })
    {
        QObject::connect(&controller.jobTable, &QAbstractItemModel::dataChanged, [this] { ++announced; });
        for (int i = 0; i < count; ++i) {
            ui::ft::Entry entry;
            entry.path = "/f" + std::to_string(i);
            ids.push_back(controller.addTransferJob(entry, false));
        }
        // Both table sizes get the same 10,000 events. 31 shares no factor with 10 or 1000, so
        // they spread evenly: ten per job on 1000 jobs, a thousand per job on 10.
        for (int i = 0; i < 10'000; ++i) {
            events.push_back({{"id", std::to_string(ids[std::size_t(i * 31) % ids.size()])},
                              {"file_num", std::to_string(i % 5)},
                              {"speed", "1048576.5"},
                              {"finished_size", std::to_string(i * 100)}});
        }
    }
    ui::ft::JobController controller;
    std::vector<std::int32_t> ids;
    std::vector<ordered_json> events;
    std::size_t announced = 0;
};

void progress(benchmark::State& state, int jobs)
{
    ui::testing::benchApp("file_transfer_bench");
    Jobs table(jobs);
    for (auto _ : state) {
        for (const auto& event : table.events) {
            table.controller.tryUpdateJobProgress(event);
        }
    }
    benchmark::DoNotOptimize(table.announced);
}

void BM_ProgressOn1000Jobs(benchmark::State& state)
{
    progress(state, 1000);
}

void BM_ProgressOn10Jobs(benchmark::State& state)
{
    progress(state, 10);
}

} // namespace

BENCHMARK(BM_ParseFolderText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFolder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgressOn1000Jobs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgressOn10Jobs)->Unit(benchmark::kMillisecond);

// Opening at most three times the parse; a large table at most 1.5 times the small one.
VARNO_BENCH_RATIO(open_folder, "open a folder of 10^5 entries vs parse", "BM_OpenFolder", "BM_ParseFolderText",
                  1.0 / 3);
// The bound is the inverse of the allowed slowdown: if ten jobs take 10 ms, 1000 jobs may take 15
// ms.
VARNO_BENCH_RATIO(progress_table, "10^4 progress events, 1000 vs 10 jobs", "BM_ProgressOn1000Jobs",
                  "BM_ProgressOn10Jobs", 1 / 1.5);
