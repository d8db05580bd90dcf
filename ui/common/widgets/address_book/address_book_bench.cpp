// The tag filter over 10,000 peers with 20 selected tags, at most 3 times copying the same peer
// list (the cost any view pays to hold the peers it shows).

#include "address_book_rules.h"

#include <bench_ratio.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Holds just an id and the tags: the filter reads only the tags, while a copy pays for both.
struct BenchPeer
{
    std::string id;
    std::vector<std::string> tags;
};

std::vector<BenchPeer> peers()
{
    std::vector<BenchPeer> list;
    for (int i = 0; i < 10000; ++i) {
        BenchPeer p{std::to_string(100000000 + i), {}};
        // Peer i gets i % 4 tags out of 40 names: peer 7 has "tag 7", "tag 14" and "tag 21", and
        // every fourth peer has none.
        for (int t = 0; t < i % 4; ++t)
            p.tags.push_back("tag " + std::to_string((i + t * 7) % 40));
        list.push_back(std::move(p));
    }
    return list;
}

std::vector<std::string> selection()
{
    std::vector<std::string> selected{"Untagged"};
    // Adds the even tags from 0 to 36, which makes 20 entries with "Untagged".
    for (int t = 0; t < 19; ++t)
        selected.push_back("tag " + std::to_string(t * 2));
    return selected;
}

void BM_TagFilter(benchmark::State& state)
{
    const auto list = peers();
    const auto selected = selection();
    for (auto _ : state) {
        // Built inside the loop, so the cost of preparing the filter is measured too. Argument 0
        // is the "any" case, 1 the "all" case.
        const ui::TagFilter filter(selected, state.range(0) != 0);
        std::vector<const BenchPeer*> shown;
        for (const auto& p : list)
            if (filter.hit(p.tags))
                shown.push_back(&p);
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(BM_TagFilter)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_CopyPeers(benchmark::State& state)
{
    const auto list = peers();
    for (auto _ : state) {
        // A deep copy, with every id and tag string.
        auto copy = list;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyPeers)->Unit(benchmark::kMicrosecond);

// The quoted names must match the registered benchmarks, including the "/0" that Arg(0) adds.
VARNO_BENCH_RATIO(ab_tag_filter_any, "tag filter (any of 20 tags) over 10,000 peers vs copying them (at most 3x)",
                  "BM_TagFilter/0", "BM_CopyPeers", 1.0 / 3.0);
VARNO_BENCH_RATIO(ab_tag_filter_all, "tag filter (all of 20 tags) over 10,000 peers vs copying them (at most 3x)",
                  "BM_TagFilter/1", "BM_CopyPeers", 1.0 / 3.0);

} // namespace
