// Merging 50 peer pages by id against appending the same peers, and the cache of a 5,000-peer
// personal book written and read back against nlohmann's dump and parse of the same tree.

#include "ab_pages.h"

#include <ffi.h>

#include <bench_ratio.h>
#include <fuzz_instance.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {
namespace {

// Ids step by 7919 from 100000000, so i = 0, 1 and 2 give 100000000, 100007919 and 100015838. No
// two entries share an id, so a merge of the pages has nothing to replace. The floor tag repeats
// after five entries, floor-0 to floor-4, which matches the tag list set in CacheWorld.
AbJson peerJson(int i)
{
    const std::string id = std::to_string(100000000 + i * 7919);
    return {{"id", id},
            {"hash", "a9Xk2Lq8Zr4Tn6Wb1Vc3Yd5Me7Pf0Gh"},
            {"username", "user" + std::to_string(i)},
            {"hostname", "workstation-" + std::to_string(i) + ".office.example.net"},
            {"platform", i % 2 == 0 ? "Windows" : "Mac OS"},
            {"alias", "Desk " + std::to_string(i)},
            {"tags", {"office", "floor-" + std::to_string(i % 5)}},
            {"note", "Second floor, next to the printer."}};
}

const std::vector<AbJson>& pages()
{
    // Built on the first call and kept for the whole run, so the page benchmarks and CacheWorld
    // read the same entries.
    static const std::vector<AbJson> all = [] {
        std::vector<AbJson> out;
        for (int page = 0; page < 50; ++page) {
            AbJson data = AbJson::array();
            for (int i = 0; i < kAbPageSize; ++i) {
                data.push_back(peerJson(page * kAbPageSize + i));
            }
            out.push_back(std::move(data));
        }
        return out;
    }();
    return all;
}

void BM_MergePeerPages(benchmark::State& state)
{
    for (auto _ : state) {
        // A new merge for each iteration keeps every id new to it; a reused one would already hold
        // them all and would measure replacing instead.
        PeerMerge merge;
        for (const auto& page : pages()) {
            (void)merge.add(page);
        }
        benchmark::DoNotOptimize(merge.peers().size());
    }
}
BENCHMARK(BM_MergePeerPages);

void BM_AppendPeerPages(benchmark::State& state)
{
    for (auto _ : state) {
        PeerList peers;
        for (const auto& page : pages()) {
            for (const auto& entry : page) {
                // The parse result is dereferenced unchecked, which relies on peerJson writing
                // only entries that Peer::fromJson accepts.
                peers.push_back(std::make_shared<Peer>(*Peer::fromJson(entry)));
            }
        }
        benchmark::DoNotOptimize(peers.size());
    }
}
BENCHMARK(BM_AppendPeerPages);

struct CacheWorld : testing::FuzzInstance
{
    CacheWorld()
    {
        // The cache text contains a digest of this token, so the option is set before
        // _serializeCache runs below.
        standin_core::setProfileOption("local", "access_token", "bench-token");
        auto book =
            std::make_shared<Ab>(*instance, std::weak_ptr<AbModel*>(), AbProfile{"pg", kPersonalAddressBookName}, true);
        PeerMerge merge;
        for (const auto& page : pages()) {
            (void)merge.add(page);
        }
        book->peers.set(merge.take());
        book->tags.set({"office", "floor-0", "floor-1", "floor-2", "floor-3", "floor-4"});
        root->abModel.addressbooks.set({book});
        root->abModel.currentName.set(kPersonalAddressBookName);
        // Parsing the model's own output gives the baseline the same content that the round trip
        // handles.
        tree = AbJson::parse(root->abModel._serializeCache());
    }
    // The base is constructed before the members and the members before the constructor's body, so
    // instance is ready here and root is ready there.
    std::shared_ptr<FFI> root = FFI::create(*instance);
    AbJson tree;
};

// The world is built on the first call. Both cache benchmarks call this before their loop, which
// keeps the set-up out of the timed part.
CacheWorld& cacheWorld()
{
    static CacheWorld world;
    return world;
}

void BM_CacheRoundTrip(benchmark::State& state)
{
    auto& model = cacheWorld().root->abModel;
    for (auto _ : state) {
        const std::string text = model._serializeCache();
        benchmark::DoNotOptimize(model._deserializeCache(AbJson::parse(text)));
        // Reading a cache back clears the current name, so it is set again to give the next
        // iteration the same start.
        model.currentName.set(kPersonalAddressBookName);
    }
}
BENCHMARK(BM_CacheRoundTrip);

void BM_CacheTreeDumpAndParse(benchmark::State& state)
{
    const AbJson& tree = cacheWorld().tree;
    for (auto _ : state) {
        const std::string text = tree.dump();
        benchmark::DoNotOptimize(AbJson::parse(text));
    }
}
BENCHMARK(BM_CacheTreeDumpAndParse);

// At most twice the appending, and three times the bare dump and parse.
VARNO_BENCH_RATIO(ab_merge, "ab peer pages merged by id vs appended", "BM_MergePeerPages", "BM_AppendPeerPages", 0.5);
VARNO_BENCH_RATIO(ab_cache, "ab cache round trip vs dump and parse", "BM_CacheRoundTrip", "BM_CacheTreeDumpAndParse",
                  1.0 / 3);

} // namespace
} // namespace ui
