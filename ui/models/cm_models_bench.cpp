// The transfer log finds a report's row through its id index: 100 reports on a log of 10^4 rows
// cost no more than 1.5 times the same on 10 rows. A conversation stores a message at its front
// in constant time: the 10,001st costs no more than 1.5 times the 11th.

#include "ffi.h"

#include <bench_ratio.h>
#include <fuzz_instance.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

struct Root : ui::testing::FuzzInstance
{
    std::shared_ptr<ui::FFI> root = ui::FFI::create(*instance);
};

Json transferEvent(int id, std::int64_t finished)
{
    const Json report = {{"connId", 1},
                         {"id", id},
                         {"dataSource", "/data"},
                         {"isRemote", true},
                         {"totalSize", 1'000'000},
                         {"finishedSize", finished},
                         {"transferred", finished}};
    return {{"transfer", report.dump()}};
}

void transferReports(benchmark::State& state, int rows)
{
    Root world;
    auto& files = world.root->cmFileModel;
    files.updateCurrentClientId(1);
    world.scheduler->runUntilIdle();
    for (int id = 0; id < rows; ++id) {
        files.onFileTransferLog(transferEvent(id, 1));
    }
    // Reports for rows spread over the whole log, the newest last.
    std::vector<Json> events;
    for (int i = 0; i < 100; ++i) {
        events.push_back(transferEvent(rows - 1 - (i * rows / 100), 2 + i));
    }
    for (auto _ : state) {
        for (const auto& event : events) {
            files.onFileTransferLog(event);
        }
    }
}

void BM_CmFileLogReportsOnLargeLog(benchmark::State& state)
{
    transferReports(state, 10'000);
}
BENCHMARK(BM_CmFileLogReportsOnLargeLog);

void BM_CmFileLogReportsOnSmallLog(benchmark::State& state)
{
    transferReports(state, 10);
}
BENCHMARK(BM_CmFileLogReportsOnSmallLog);

// The session's own conversation, refilled to `held` messages every 10^4 stores so that memory
// stays flat.
void storeMessages(benchmark::State& state, int held)
{
    Root world;
    auto& chat = world.root->chatModel;
    const ui::MessageKey key("123456789", ui::ChatModel::clientModeID);
    const ui::ChatMessage message{"a short message", ui::ChatUser{"123456789", "Anna"}, 0, "none"};
    auto refill = [&] {
        chat.resetClientMode();
        for (int i = 0; i < held; ++i) {
            chat.insertMessage(key, message);
        }
    };
    refill();
    int stored = 0;
    for (auto _ : state) {
        chat.insertMessage(key, message);
        if (++stored == 10'000) {
            state.PauseTiming();
            refill();
            stored = 0;
            state.ResumeTiming();
        }
    }
}

void BM_ChatStoreMessage10001(benchmark::State& state)
{
    storeMessages(state, 10'000);
}
BENCHMARK(BM_ChatStoreMessage10001);

void BM_ChatStoreMessage11(benchmark::State& state)
{
    storeMessages(state, 10);
}
BENCHMARK(BM_ChatStoreMessage11);

VARNO_BENCH_RATIO(cm_file_log_large, "100 transfer reports on a log of 10^4 rows vs on 10 rows",
                  "BM_CmFileLogReportsOnLargeLog", "BM_CmFileLogReportsOnSmallLog", 1 / 1.5);
VARNO_BENCH_RATIO(chat_store_front, "storing the 10,001st message of a conversation vs the 11th",
                  "BM_ChatStoreMessage10001", "BM_ChatStoreMessage11", 1 / 1.5);

} // namespace
