// The store and load procedure against the bare system calls and parser they stand on.

#include "bench_home.h"
#include "bench_ratio.h"
#include "config/config.h"
#include "config/config_toml.h"
#include "config/settings_file.h"
#include "config/settings_paths.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace config = qel_common::config;

// A record with its fields filled, so that the benchmarks write and parse a document of realistic
// shape. The values are fixed, which keeps the text the same from run to run.
config::Config typical_config()
{
    config::Config record;
    record.id = "123456789";
    record.enc_id = "00AUxahF9EIPiFqsQSUpt1Hh3Hqes4XUcBsNgIMjnvD3e/LhKSACIWy40BOV0l9FGN8Hs=";
    record.salt = "23456789abcdefghijkmnpqrstuvwxyz";
    record.password = "01" + std::string(116, 'A');
    record.key_pair.secret_key.assign(64, 0xA5);
    record.key_pair.public_key.assign(32, 0x5A);
    record.key_confirmed = true;
    record.keys_confirmed = {{"AbCdEfGhIjKlMnOpQrStUvWxYz0123456789+/ABCDE=", true}};
    return record;
}

void BM_StoreSettingsFile(benchmark::State& state)
{
    qel_common::testing::bench_home();
    // Built before the loop, so the timing covers the store and not the conversion of the record.
    const auto document = config::write_config(typical_config());
    for (auto _ : state) {
        config::store_settings_file("", document);
    }
}
BENCHMARK(BM_StoreSettingsFile)->Unit(benchmark::kMicrosecond);

void BM_BareOpenWriteFsyncRename(benchmark::State& state)
{
    qel_common::testing::bench_home();
    // The suffix gives this benchmark a file of its own in the same settings directory, so both
    // sides of the ratio write to the same place.
    const auto path = config::config_file_path("bare");
    std::filesystem::create_directories(path.parent_path());
    // Rendered before the loop, which leaves only the bare file calls in the timing.
    const std::string text = config::emit_toml(config::write_config(typical_config()));
    for (auto _ : state) {
        qel_common::testing::bare_durable_write(path, text);
    }
}
BENCHMARK(BM_BareOpenWriteFsyncRename)->Unit(benchmark::kMicrosecond);

VARNO_BENCH_RATIO(store_vs_bare, "store_settings_file vs bare open-write-fsync-rename-fsync", "BM_StoreSettingsFile",
                  "BM_BareOpenWriteFsyncRename", 0.8);

std::string hundred_confirmations_text()
{
    auto record = typical_config();
    // Adds 100 keys to the one already in the record, 101 in all. Even numbers are confirmed and
    // odd ones are not, so the added keys split into 50 and 50.
    for (int i = 0; i < 100; ++i) {
        record.keys_confirmed["peer-key-" + std::to_string(i) + "-AbCdEfGhIjKlMnOpQrStUvWxYz0123"] = i % 2 == 0;
    }
    return config::emit_toml(config::write_config(record));
}

void BM_ConfigLoad(benchmark::State& state)
{
    qel_common::testing::bench_home();
    const auto path = config::config_file_path("");
    std::filesystem::create_directories(path.parent_path());
    // Writes to the path that config_load reads. The stream closes with the statement, so the file
    // is complete before the first load.
    std::ofstream(path) << hundred_confirmations_text();
    for (auto _ : state) {
        auto record = config::config_load();
        // Keeps the compiler from dropping a load whose result is otherwise unused.
        benchmark::DoNotOptimize(record);
    }
}
BENCHMARK(BM_ConfigLoad)->Unit(benchmark::kMicrosecond);

void BM_TomlParseOnly(benchmark::State& state)
{
    // The same text as in BM_ConfigLoad but parsed from memory, so the ratio below sets the whole
    // load against parsing alone.
    const auto text = hundred_confirmations_text();
    for (auto _ : state) {
        auto document = toml::parse(text);
        benchmark::DoNotOptimize(document);
    }
}
BENCHMARK(BM_TomlParseOnly)->Unit(benchmark::kMicrosecond);

VARNO_BENCH_RATIO(load_vs_parse, "config_load of 100 keys_confirmed vs toml++ parse", "BM_ConfigLoad",
                  "BM_TomlParseOnly", 0.8);

} // namespace
