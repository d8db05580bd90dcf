// parse_version_response on a 1 MiB answer against nlohmann's accept on the same bytes.

#include "bench_ratio.h"
#include "version_response.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

// An object of 1 MiB: many members read past, "url" last.
const std::string& answer()
{
    // Built on first use and kept, so both benchmarks read the same bytes.
    static const std::string text = [] {
        std::string out = "{";
        // The 200 bytes left over cover the last member, which can overshoot the bound, and the
        // "url" tail. The text must stay within the limit, or parse_version_response would return
        // before parsing and there would be no parse to measure.
        for (int i = 0; out.size() < libtarnwick::common::kMaxVersionResponseBytes - 200; ++i) {
            out += "\"member" + std::to_string(i) + "\":[1.5,true,null,{\"k\":\"value text\"}],";
        }
        out += "\"url\":\"https://example.org/releases/1.6.1\"}";
        return out;
    }();
    return text;
}

void BM_ParseVersionResponse(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(libtarnwick::common::parse_version_response(answer()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer().size()));
}
BENCHMARK(BM_ParseVersionResponse);

void BM_NlohmannAccept(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(nlohmann::json::accept(answer()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer().size()));
}
BENCHMARK(BM_NlohmannAccept);

} // namespace

// The two benchmark names must match the functions passed to BENCHMARK, which registers them under
// their own names.
VARNO_BENCH_RATIO(version_response, "parse_version_response, 1 MiB, vs nlohmann::json::accept",
                  "BM_ParseVersionResponse", "BM_NlohmannAccept", 0.5);
