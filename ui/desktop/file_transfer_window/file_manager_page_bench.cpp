// One job_progress event applied to the shown job list of 10^3 jobs against the same with 10: the
// event repaints its own card, so the size of the list must not matter.

#include "job_list_view.h"

#include <bench_app.h>
#include <bench_ratio.h>
#include <fuzz_instance.h>
#include <job_controller.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <nlohmann/json.hpp>

namespace {

using namespace ui::ft;

// A shown job list over a table of running transfers; nothing reaches a session.
struct ShownJobs : ui::testing::FuzzInstance
{
    explicit ShownJobs(int count)
        : controller(
              *instance, [] { return std::optional<bridge::SessionId>(); }, [] { return nullptr; })
    {
        for (int i = 0; i < count; ++i) {
            Entry entry;
            entry.path = "/Users/demo/Documents/report-" + std::to_string(i) + ".pdf";
            entry.size = 20'000'000;
            const auto id = controller.addTransferJob(entry, i % 2 == 0);
            controller.job(id)->state = JobState::inProgress;
            ids.push_back(id);
        }
        controller.jobTable.refresh();
        view = std::make_unique<JobListView>(*instance, controller);
        view->resize(400, 800);
        view->show();
        QCoreApplication::processEvents();
    }

    JobController controller;
    std::vector<std::int32_t> ids;
    std::unique_ptr<JobListView> view;
};

void progress(benchmark::State& state, int count)
{
    ui::testing::benchApp("file_manager_page_bench");
    ShownJobs jobs(count);
    // The job on top, shown: its card is the one to repaint.
    const auto id = std::to_string(jobs.ids.front());
    std::int64_t finished = 0;
    for (auto _ : state) {
        finished = (finished + 65'536) % 20'000'000;
        jobs.controller.tryUpdateJobProgress(
            {{"id", id}, {"file_num", "0"}, {"speed", "1048576"}, {"finished_size", std::to_string(finished)}});
        // The card's own layout, then the paint of what changed, as the window's next frame.
        QCoreApplication::processEvents();
        jobs.view->viewport()->repaint();
    }
    state.counters["rebuilds"] = jobs.view->rebuilds();
}

void BM_ProgressOnAListOf1000(benchmark::State& state)
{
    progress(state, 1000);
}

void BM_ProgressOnAListOf10(benchmark::State& state)
{
    progress(state, 10);
}

} // namespace

BENCHMARK(BM_ProgressOnAListOf1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProgressOnAListOf10)->Unit(benchmark::kMicrosecond);

// The ratio is the reference's time over ours: at least 1/1.5.
VARNO_BENCH_RATIO(progress_list, "a progress event on a shown list, 1000 vs 10 jobs", "BM_ProgressOnAListOf1000",
                  "BM_ProgressOnAListOf10", 1.0 / 1.5);
