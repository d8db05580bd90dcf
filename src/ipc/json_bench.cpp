// Encode and decode of a realistic settings sync and of the updater's small question, against
// nlohmann-json in the same run: to_json + dump, and parse + conversion into our structs.

#include "decode_data_text.h"
#include "json_writer.h"

#include "bench_ratio.h"
#include "nlohmann_messages.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

namespace libtarnwick::ipc {
namespace {

using Json = testing::OrderedJson;
using namespace testing;

// Both messages are built once, before any timing, and each library works on the same two values.
const Data kSync = realistic_sync_config();
const Data kSmall = kind::HasNoActiveConns{true};

// ---- benchmarks
void encode_ours(benchmark::State& state, const Data& data)
{
    // The size is measured outside the timed loop, which then builds a new string in each round,
    // allocation included.
    const std::size_t bytes = write_data_json(data).size();
    for (auto _ : state) {
        benchmark::DoNotOptimize(write_data_json(data));
    }
    // Rounds times bytes per round, from which the library reports a throughput.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void decode_ours(benchmark::State& state, const Data& data)
{
    // Encoding the input stays outside the timing; only the reading is measured.
    const std::string text = write_data_json(data);
    for (auto _ : state) {
        auto read = decode_data_text(text);
        if (!read) {
            state.SkipWithError("our reader refused its own text");
        }
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// `to_json` builds the JSON tree from our struct. It runs inside the loop together with dump(),
// since our writer also starts from the struct.
template <class ToJson>
void encode_nlohmann(benchmark::State& state, const Data& data, ToJson to_json)
{
    // Counts the bytes of nlohmann's own text, so the throughput stays right even if the two texts
    // differ in length.
    const std::size_t bytes = to_json(data).dump().size();
    for (auto _ : state) {
        benchmark::DoNotOptimize(to_json(data).dump());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

template <class FromJson>
void decode_nlohmann(benchmark::State& state, const Data& data, FromJson from_json)
{
    // The input comes from our writer here too, so both readers get the same bytes.
    const std::string text = write_data_json(data);
    for (auto _ : state) {
        // Parsing alone would stop at a tree; `from_json` adds the step into our structs that
        // decode_data_text() includes.
        benchmark::DoNotOptimize(from_json(Json::parse(text)));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_EncodeSyncConfig(benchmark::State& s)
{
    encode_ours(s, kSync);
}
void BM_EncodeSyncConfigNlohmann(benchmark::State& s)
{
    encode_nlohmann(s, kSync, sync_json);
}
void BM_DecodeSyncConfig(benchmark::State& s)
{
    decode_ours(s, kSync);
}
void BM_DecodeSyncConfigNlohmann(benchmark::State& s)
{
    decode_nlohmann(s, kSync, sync_from_json);
}
void BM_EncodeHasNoActiveConns(benchmark::State& s)
{
    encode_ours(s, kSmall);
}
void BM_EncodeHasNoActiveConnsNlohmann(benchmark::State& s)
{
    encode_nlohmann(s, kSmall, small_json);
}
void BM_DecodeHasNoActiveConns(benchmark::State& s)
{
    decode_ours(s, kSmall);
}
void BM_DecodeHasNoActiveConnsNlohmann(benchmark::State& s)
{
    decode_nlohmann(s, kSmall, small_from_json);
}

// The registered name is the function's name, and the ratios below refer to it as a string.
// Renaming a benchmark means changing both.
BENCHMARK(BM_EncodeSyncConfig);
BENCHMARK(BM_EncodeSyncConfigNlohmann);
BENCHMARK(BM_DecodeSyncConfig);
BENCHMARK(BM_DecodeSyncConfigNlohmann);
BENCHMARK(BM_EncodeHasNoActiveConns);
BENCHMARK(BM_EncodeHasNoActiveConnsNlohmann);
BENCHMARK(BM_DecodeHasNoActiveConns);
BENCHMARK(BM_DecodeHasNoActiveConnsNlohmann);

// Each ratio pairs our benchmark with the nlohmann one for the same message and direction.
VARNO_BENCH_RATIO(encode_sync, "encode SyncConfig vs nlohmann", "BM_EncodeSyncConfig", "BM_EncodeSyncConfigNlohmann",
                  1.5);
VARNO_BENCH_RATIO(decode_sync, "decode SyncConfig vs nlohmann", "BM_DecodeSyncConfig", "BM_DecodeSyncConfigNlohmann",
                  2.0);
VARNO_BENCH_RATIO(encode_small, "encode HasNoActiveConns vs nlohmann", "BM_EncodeHasNoActiveConns",
                  "BM_EncodeHasNoActiveConnsNlohmann", 1.5);
VARNO_BENCH_RATIO(decode_small, "decode HasNoActiveConns vs nlohmann", "BM_DecodeHasNoActiveConns",
                  "BM_DecodeHasNoActiveConnsNlohmann", 2.0);

} // namespace
} // namespace libtarnwick::ipc
