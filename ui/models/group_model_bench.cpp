// 10,000 group peers over 100 pages merged by id, against appending the same records.

#include <group_model.h>

#include <bench_ratio.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {
namespace {

// Times `mergePeers`, with its index by id, against plainly appending the same peers, which bounds
// what the index may cost. `pages` builds its JSON once, on the first call, and both benchmarks
// read that one copy without changing it. Both turn JSON entries into `Peer` objects, and the
// ratio at the end refers to the two by their registered names.
const std::vector<GroupJson>& pages()
{
    static const std::vector<GroupJson> all = [] {
        std::vector<GroupJson> out;
        for (int page = 0; page < 100; ++page) {
            GroupJson data = GroupJson::array();
            for (int i = 0; i < 100; ++i) {
                const int n = page * 100 + i;
                // The step of 7919 gives each n its own id, up to 179182081 for n = 9999, which
                // still fits an int; so no record replaces another and the merged list reaches
                // 10,000.
                data.push_back({{"id", std::to_string(100000000 + n * 7919)},
                                {"user_name", "user" + std::to_string(n % 50)},
                                {"device_group_name", "group-" + std::to_string(n % 20)},
                                {"note", ""},
                                {"info",
                                 {{"username", "u" + std::to_string(n)},
                                  {"device_name", "workstation-" + std::to_string(n)},
                                  {"os", n % 2 == 0 ? "Windows 11" : "Mac OS 14"}}}});
            }
            out.push_back(std::move(data));
        }
        return out;
    }();
    return all;
}

void BM_GroupPeerPagesMerged(benchmark::State& state)
{
    for (auto _ : state) {
        KeyedRecords<std::shared_ptr<Peer>> merged;
        for (const auto& page : pages()) {
            (void)mergePeers(page, merged);
        }
        benchmark::DoNotOptimize(merged.records().size());
    }
}
BENCHMARK(BM_GroupPeerPagesMerged);

void BM_GroupPeerPagesAppended(benchmark::State& state)
{
    for (auto _ : state) {
        PeerList peers;
        for (const auto& page : pages()) {
            for (const auto& entry : page) {
                // Both results are dereferenced unchecked, so the entries of `pages` must stay
                // readable as peers.
                peers.push_back(std::make_shared<Peer>(*PeerPayload::fromJson(entry)->toPeer()));
            }
        }
        benchmark::DoNotOptimize(peers.size());
    }
}
BENCHMARK(BM_GroupPeerPagesAppended);

// At most twice the appending.
VARNO_BENCH_RATIO(group_merge, "group peer pages merged by id vs appended", "BM_GroupPeerPagesMerged",
                  "BM_GroupPeerPagesAppended", 0.5);

} // namespace
} // namespace ui
