// The price of a content that comes before its kind: the settings sync and a login decoded with
// "t" first and with "c" first, against nlohmann-json's parse and conversion of the same texts,
// and the tree of the largest "_service" frame, 1 MiB of [0,0,...].

#include "buffered_content.h"
#include "decode_data_text.h"
#include "json_scanner.h"
#include "json_writer.h"

#include "bench_ratio.h"
#include "nlohmann_messages.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace libtarnwick::ipc {
namespace {

using testing::OrderedJson;

// The writer's text with the envelope's "c" moved before its "t".
std::string content_first(const std::string& text)
{
    const OrderedJson written = OrderedJson::parse(text);
    OrderedJson out = OrderedJson::object();
    out["c"] = written.at("c");
    out["t"] = written.at("t");
    return out.dump();
}

const std::string kSyncText = write_data_json(testing::realistic_sync_config());
const std::string kSyncContentFirst = content_first(kSyncText);
const std::string kLoginText = write_data_json(testing::realistic_login());
const std::string kLoginContentFirst = content_first(kLoginText);

// A 1 MiB frame of the array [0,0,...].
std::string mebibyte_of_zeros()
{
    std::string text = "[0";
    while (text.size() + 3 <= 1'048'576) {
        text += ",0";
    }
    return text + "]";
}
const std::string kZeros = mebibyte_of_zeros();

void decode_ours(benchmark::State& state, const std::string& text)
{
    for (auto _ : state) {
        auto read = decode_data_text(text);
        if (!read) {
            state.SkipWithError("our reader refused the text");
        }
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

template <class FromJson>
void decode_nlohmann(benchmark::State& state, const std::string& text, FromJson from_json)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(from_json(OrderedJson::parse(text)));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The tree of the largest "_service" frame, with its cost per element.
void BM_CaptureMebibyteFrame(benchmark::State& state)
{
    std::size_t tree_bytes = 0;
    std::size_t elements = 0;
    for (auto _ : state) {
        JsonScanner scanner(kZeros);
        ContentArena arena;
        BufferedContent tree;
        if (!buffer_json_value(scanner, arena, tree)) {
            state.SkipWithError("the frame did not buffer");
        }
        benchmark::DoNotOptimize(tree);
        tree_bytes = arena.bytes_reserved();
        elements = tree.count;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kZeros.size()));
    state.counters["elements"] = static_cast<double>(elements);
    state.counters["tree_bytes_per_element"] = static_cast<double>(tree_bytes) / static_cast<double>(elements);
    state.counters["node_bytes"] = sizeof(BufferedContent);
}

BENCHMARK_CAPTURE(decode_ours, sync_t_first, kSyncText);
BENCHMARK_CAPTURE(decode_ours, sync_c_first, kSyncContentFirst);
BENCHMARK_CAPTURE(decode_nlohmann, sync_t_first, kSyncText, testing::sync_from_json);
BENCHMARK_CAPTURE(decode_nlohmann, sync_c_first, kSyncContentFirst, testing::sync_from_json);
BENCHMARK_CAPTURE(decode_ours, login_t_first, kLoginText);
BENCHMARK_CAPTURE(decode_ours, login_c_first, kLoginContentFirst);
BENCHMARK_CAPTURE(decode_nlohmann, login_t_first, kLoginText, testing::login_from_json);
BENCHMARK_CAPTURE(decode_nlohmann, login_c_first, kLoginContentFirst, testing::login_from_json);
BENCHMARK(BM_CaptureMebibyteFrame);

// "c" first against "t" first compares the reader with itself, so it only prints; the gate is
// nlohmann on the same text.
VARNO_BENCH_RATIO(sync_order, "decode SyncConfig c first vs t first", "decode_ours/sync_c_first",
                  "decode_ours/sync_t_first", 0);
VARNO_BENCH_RATIO(sync_nlohmann, "decode SyncConfig c first vs nlohmann", "decode_ours/sync_c_first",
                  "decode_nlohmann/sync_c_first", 1.0);
VARNO_BENCH_RATIO(sync_t_first_nlohmann, "decode SyncConfig t first vs nlohmann", "decode_ours/sync_t_first",
                  "decode_nlohmann/sync_t_first", 0);
VARNO_BENCH_RATIO(login_order, "decode Login c first vs t first", "decode_ours/login_c_first",
                  "decode_ours/login_t_first", 0);
VARNO_BENCH_RATIO(login_nlohmann, "decode Login c first vs nlohmann", "decode_ours/login_c_first",
                  "decode_nlohmann/login_c_first", 1.0);
VARNO_BENCH_RATIO(login_t_first_nlohmann, "decode Login t first vs nlohmann", "decode_ours/login_t_first",
                  "decode_nlohmann/login_t_first", 0);

} // namespace
} // namespace libtarnwick::ipc
