// The ID field's suggestions for one keystroke over 100,000 known peers (the typed text made a
// search text, then the cached lower-cased fields searched) beside a plain loop of
// QString::contains over the same four fields; and the worst time of a 10,000-peer search.

#include "suggestions.h"

#include <bench_ratio.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Builds repeatable test data: the same count gives the same peers. The ids step by 7 from
// 100000000, so even 100,000 peers stay at nine digits (the last is 100699993).
std::vector<ui::Peer> peers(int count)
{
    std::vector<ui::Peer> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Odd rows have a username and every third row an alias, so the search also meets empty
        // fields: row 1 is "User1" without an alias, row 6 has no username but the alias "Peer 6".
        out.push_back({.id = std::to_string(100000000 + i * 7),
                       .username = i % 2 ? "User" + std::to_string(i) : "",
                       .hostname = "Host-" + std::to_string(i) + ".local",
                       .platform = "Mac OS",
                       .alias = i % 3 ? "" : "Peer " + std::to_string(i),
                       .note = {}});
    }
    return out;
}

const QString kTyped = QStringLiteral("1234 5");

void BM_Suggestions(benchmark::State& state)
{
    // Filling the index stands before the loop over state and so is not timed.
    ui::SuggestionIndex index;
    index.setPeers(peers(100000));
    for (auto _ : state) {
        auto found = index.match(ui::suggestionNeedle(kTyped));
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_Suggestions)->Unit(benchmark::kMillisecond);

void BM_PlainContainsLoop(benchmark::State& state)
{
    ui::SuggestionIndex index;
    index.setPeers(peers(100000));
    // The needle is already in its searched form, so this loop pays nothing for preparing the
    // text, while BM_Suggestions turns "1234 5" into it on every pass.
    const QString needle = QStringLiteral("12345");
    for (auto _ : state) {
        std::vector<std::size_t> found;
        const auto& fields = index.fields();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const auto& f = fields[i];
            if (f.id.contains(needle) || f.username.contains(needle) || f.hostname.contains(needle) ||
                f.alias.contains(needle)) {
                found.push_back(i);
            }
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_PlainContainsLoop)->Unit(benchmark::kMillisecond);

VARNO_BENCH_RATIO(suggestions, "suggestions over 100,000 peers vs a plain contains loop", "BM_Suggestions",
                  "BM_PlainContainsLoop", 1 / 1.5);

void BM_Suggestions10000(benchmark::State& state)
{
    ui::SuggestionIndex index;
    index.setPeers(peers(10000));
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto found = index.match(ui::suggestionNeedle(kTyped));
        benchmark::DoNotOptimize(found);
        // The clock is read before the result is destroyed, so this figure leaves out freeing it.
        // The benchmark library may run the function more than once while it settles the iteration
        // count; the worst time then starts again from 0 and is printed per run.
        worstMs = std::max(worstMs,
                           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("10,000-peer search: worst %.3f ms (aim: under 5 ms)\n", worstMs);
}
BENCHMARK(BM_Suggestions10000)->Unit(benchmark::kMicrosecond);

} // namespace
