// A sync pass of a 5,000-peer book over 5,000 recent peers that change nothing, against the bare
// hash-map lookups of the same ids; and a 5,000-peer legacy document written and read with its
// double encoding, against nlohmann's dump and parse of the same tree.

#include <ab.h>
#include <legacy_ab.h>

#include <bench_ratio.h>
#include <fuzz_instance.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ui {
namespace {

constexpr int kPeers = 5000;

Peer benchPeer(int i)
{
    Peer peer{std::to_string(100000000 + i * 7919),
              "user" + std::to_string(i),
              "workstation-" + std::to_string(i) + ".office.example.net",
              i % 2 == 0 ? "Windows" : "Mac OS",
              "Desk " + std::to_string(i),
              ""};
    peer.hash = "a9Xk2Lq8Zr4Tn6Wb1Vc3Yd5Me7Pf0Gh";
    peer.tags = {"office", "floor-" + std::to_string(i % 5)};
    return peer;
}

PeerList benchPeers()
{
    PeerList peers;
    for (int i = 0; i < kPeers; ++i) {
        peers.push_back(std::make_shared<Peer>(benchPeer(i)));
    }
    return peers;
}

struct World : testing::FuzzInstance
{
    World()
    {
        book->peers.set(benchPeers());
        legacy->peers.set(benchPeers());
        legacy->tags.set({"office", "floor-0", "floor-1", "floor-2", "floor-3", "floor-4"});
        tree = legacy->_serialize();
        // The recent peers in another order, equal to the book's.
        for (int i = kPeers - 1; i >= 0; --i) {
            recent.push_back(std::make_shared<Peer>(benchPeer(i)));
        }
    }
    std::shared_ptr<Ab> book =
        std::make_shared<Ab>(*instance, std::weak_ptr<AbModel*>(), AbProfile{"pg", kPersonalAddressBookName}, true);
    std::shared_ptr<LegacyAb> legacy = std::make_shared<LegacyAb>(*instance, std::weak_ptr<AbModel*>());
    PeerList recent;
    AbJson tree;
};

World& world()
{
    static World w;
    return w;
}

void BM_SyncPassUnchanged(benchmark::State& state)
{
    auto& w = world();
    for (auto _ : state) {
        // Nothing changed, so the pass sends nothing and ends inside the spawn.
        w.instance->spawn(w.book->syncFromRecent(w.recent), "bench sync");
    }
}
BENCHMARK(BM_SyncPassUnchanged);

void BM_SyncPassHashLookups(benchmark::State& state)
{
    auto& w = world();
    for (auto _ : state) {
        std::unordered_map<std::string, const Peer*> index;
        index.reserve(w.recent.size());
        for (const auto& peer : w.recent) {
            index.try_emplace(peer->id, peer.get());
        }
        std::size_t found = 0;
        for (const auto& peer : w.book->peers.get()) {
            found += index.count(peer->id);
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_SyncPassHashLookups);

void BM_LegacyDocumentRoundTrip(benchmark::State& state)
{
    auto& w = world();
    for (auto _ : state) {
        const std::string body = w.legacy->_pushBody();
        auto read = LegacyAb::readPullAnswer(body, 200);
        benchmark::DoNotOptimize(read.content.peers.size());
    }
}
BENCHMARK(BM_LegacyDocumentRoundTrip);

void BM_LegacyTreeDumpAndParse(benchmark::State& state)
{
    const AbJson& tree = world().tree;
    for (auto _ : state) {
        const std::string text = tree.dump();
        benchmark::DoNotOptimize(AbJson::parse(text));
    }
}
BENCHMARK(BM_LegacyTreeDumpAndParse);

// At most twice the bare lookups, and three times the bare dump and parse.
VARNO_BENCH_RATIO(ab_sync_pass, "ab sync pass vs hash-map lookups", "BM_SyncPassUnchanged", "BM_SyncPassHashLookups",
                  0.5);
VARNO_BENCH_RATIO(legacy_ab_document, "legacy ab document round trip vs dump and parse", "BM_LegacyDocumentRoundTrip",
                  "BM_LegacyTreeDumpAndParse", 1.0 / 3);

} // namespace
} // namespace ui
