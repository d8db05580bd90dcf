#pragma once

// Ratio targets between two benchmarks of the same run. The ratio is the reference's time per
// iteration over ours: above 1 we are faster. A target of 0 only prints the ratio.
// The counter form compares a time the benchmarks report themselves (a percentile, say) instead.
// After the ordinary run (its table), each pair runs again in rounds, the two sides back to back
// and the first side alternating; a warm-up round is dropped and the ratio is the median of the
// rounds' ratios, so that the machine's load changing between the two sides decides nothing.
//
//   VARNO_BENCH_RATIO(store_vs_bare, "store_settings_file", "BM_Store", "BM_BareStore", 0.8);
//   VARNO_BENCH_COUNTER_RATIO(query_p50, "query p50", "BM_Query", "BM_RawQuery", "p50_us", 0.33);

#include <string>
#include <vector>

namespace bench {

struct RatioTarget
{
    std::string label;
    std::string ours;
    std::string reference;
    double minimum = 0;
    // Empty: the time per iteration; else the counter of this name in both benchmarks.
    std::string counter;
};

bool register_ratio(RatioTarget target);
std::vector<RatioTarget>& ratio_targets();

} // namespace bench

#define VARNO_BENCH_RATIO(id, label, ours, reference, minimum)                                                         \
    static const bool varno_bench_ratio_##id = ::bench::register_ratio({label, ours, reference, minimum, ""})
#define VARNO_BENCH_COUNTER_RATIO(id, label, ours, reference, counter, minimum)                                        \
    static const bool varno_bench_ratio_##id = ::bench::register_ratio({label, ours, reference, minimum, counter})
