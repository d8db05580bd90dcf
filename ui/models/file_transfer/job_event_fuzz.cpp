// Any JSON object as a job event: the first byte picks the handler (progress, done, error, last
// job, folder files, or the model's job error) and whether the id is one of the table's jobs; no
// crash, whatever the table and the waiting removal result become.

#include "file_model.h"

#include <ffi.h>
#include <fuzz_instance.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

struct World : ui::testing::FuzzInstance
{
    World()
    {
        for (int kind = 0; kind < 3; ++kind) {
            ui::ft::Entry entry;
            entry.path = "/f" + std::to_string(kind);
            entry.size = 10;
            ids.push_back(kind == 0   ? model->jobController.addTransferJob(entry, false)
                          : kind == 1 ? model->jobController.addDeleteFileJob(entry, true)
                                      : model->jobController.addDeleteDirJob(entry, true, 3));
        }
        model->jobController.registerTransferConflictBatch(ids);
    }
    std::shared_ptr<ui::FFI> root = ui::FFI::create(*instance);
    std::unique_ptr<ui::ft::FileModel> model = std::make_unique<ui::ft::FileModel>(*instance, root);
    std::vector<std::int32_t> ids;
    ui::TaskSet tasks;
};

ui::Task<void> waitForResult(ui::ft::JobController& jobs)
{
    (void)co_await jobs.jobResultListener.start();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static World world;
    if (size < 1) {
        return 0;
    }
    auto event = nlohmann::ordered_json::parse(reinterpret_cast<const char*>(data + 1),
                                               reinterpret_cast<const char*>(data + size), nullptr, false);
    if (!event.is_object()) {
        return 0;
    }
    if (data[0] & 0x10) {
        event["id"] = std::to_string(world.ids[std::size_t(data[0] >> 5) % world.ids.size()]);
    }
    auto& jobs = world.model->jobController;
    if (data[0] & 0x08) {
        world.tasks.spawn(waitForResult(jobs));
    }
    switch (data[0] % 6) {
    case 0:
        jobs.tryUpdateJobProgress(event);
        break;
    case 1:
        (void)jobs.jobDone(event);
        break;
    case 2:
        jobs.jobError(event);
        break;
    case 3:
        world.tasks.spawn(jobs.loadLastJob(event));
        break;
    case 4:
        jobs.updateFolderFiles(event);
        break;
    default:
        world.model->handleJobError(event);
        break;
    }
    for (const auto& job : jobs.jobTable.rows()) {
        (void)job->getStatus(*world.instance);
        (void)job->percentText();
    }
    world.scheduler->runUntilIdle();
    return 0;
}
