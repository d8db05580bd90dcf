// get_option under eight readers, alone and beside a thread that keeps changing another option,
// against the same three lookups on bare reader-writer locks and maps.

#include "bench_home.h"
#include "bench_ratio.h"
#include "option_maps.h"
#include "option_scopes.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <map>
#include <shared_mutex>
#include <thread>

namespace {

namespace config = qel_common::config;
using namespace std::chrono_literals;

// The writer's pace: a change (and, for ours, a file store) every millisecond.
constexpr auto kWriterPause = 1ms;

// Sets up 30 fixed options, 31 defaults and one stored option. `bench_home()` comes first because
// `set_option` writes a file.
void fill_maps()
{
    qel_common::testing::bench_home();
    {
        config::OptionMapsWriter writer{&config::override_settings(), &config::default_settings()};
        for (int i = 0; i < 30; ++i) {
            writer.set(config::override_settings(), "fixed-" + std::to_string(i), "Y");
            writer.set(config::default_settings(), "default-" + std::to_string(i), "N");
        }
        writer.set(config::default_settings(), "allow-websocket", "N");
    }
    // Has to follow the writer's block: `set_option` reads both maps the writer locks. "Y" differs
    // from the default "N", so it is stored; "N" would have been dropped.
    config::set_option("allow-websocket", "Y");
}

// One layer of the yardstick: a lock and a map, without the cache-line alignment of `OptionMap`.
struct BareLayer
{
    std::shared_mutex lock;
    std::map<std::string, std::string, std::less<>> values;
};

// Holds the same 30 overrides, 31 defaults and single stored entry as `fill_maps`, so both sides
// search maps of equal size.
struct BareScope
{
    BareScope()
    {
        for (int i = 0; i < 30; ++i) {
            overrides.values["fixed-" + std::to_string(i)] = "Y";
            defaults.values["default-" + std::to_string(i)] = "N";
        }
        defaults.values["allow-websocket"] = "N";
        stored.values["allow-websocket"] = "Y";
    }
    BareLayer overrides;
    BareLayer stored;
    BareLayer defaults;
};

BareScope& bare()
{
    // Built once, at first use; C++ makes the other benchmark threads wait until that is done.
    static BareScope scope;
    return scope;
}

std::string bare_lookup(std::string_view key)
{
    auto& s = bare();
    // Held until the function returns, as `get_option` holds the record's lock, and taken first to
    // keep the same lock order.
    std::shared_lock stored(s.stored.lock);
    std::optional<std::string> fixed;
    std::optional<std::string> fallback;
    {
        std::shared_lock lock(s.overrides.lock);
        if (auto it = s.overrides.values.find(key); it != s.overrides.values.end()) {
            fixed = it->second;
        }
        // Taken even when the override has answered, so a lookup costs three shared locks on this
        // side as well.
        std::shared_lock defaults(s.defaults.lock);
        if (auto it = s.defaults.values.find(key); it != s.defaults.values.end()) {
            fallback = it->second;
        }
    }
    if (fixed) {
        return *fixed;
    }
    if (auto it = s.stored.values.find(key); it != s.stored.values.end()) {
        return it->second;
    }
    return fallback.value_or(std::string());
}

// The bare writer does what ours must: change the map and write a file under the lock.
void bare_store(const std::string& value)
{
    auto& s = bare();
    // Stays locked during the file write, so readers wait for the disk here just as they do in
    // `set_option`.
    std::unique_lock lock(s.stored.lock);
    s.stored.values["enable-lan-discovery"] = value;
    const std::string text = "[options]\nallow-websocket = 'Y'\nenable-lan-discovery = '" + value + "'\n";
    qel_common::testing::bare_durable_write(qel_common::testing::bench_home() / "bare_options.toml", text);
}

template <class Lookup>
void readers(benchmark::State& state, Lookup lookup)
{
    for (auto _ : state) {
        // The three keys end in different layers: "allow-websocket" in the stored one, "fixed-7"
        // in the overrides and "default-9" in the defaults.
        benchmark::DoNotOptimize(lookup("allow-websocket"));
        benchmark::DoNotOptimize(lookup("fixed-7"));
        benchmark::DoNotOptimize(lookup("default-9"));
    }
}

// Thread 0 also runs the writer beside the readers while the measured loop lasts.
template <class Lookup, class Store>
void readers_with_writer(benchmark::State& state, Lookup lookup, Store store)
{
    // Each benchmark thread has its own flag and thread object, but only thread 0 starts a writer,
    // which makes one writer beside eight readers.
    std::atomic<bool> stop{false};
    std::thread writer;
    if (state.thread_index() == 0) {
        writer = std::thread([&] {
            for (int i = 0; !stop.load(); ++i) {
                // The value alternates because `set_option` writes nothing when the value is
                // already stored; a constant one would leave the writer idle after its first
                // round.
                store(i % 2 == 0 ? "Y" : "N");
                std::this_thread::sleep_for(kWriterPause);
            }
        });
    }
    readers(state, lookup);
    // True on thread 0 only. The flag is set before the join so the loop can end, and the join is
    // needed because destroying a running `std::thread` ends the program.
    if (writer.joinable()) {
        stop = true;
        writer.join();
    }
}

void BM_GetOption(benchmark::State& state)
{
    // Thread 0 alone prepares the data; the library holds all threads at the start of the measured
    // loop, so none reads before the maps are filled.
    if (state.thread_index() == 0) {
        fill_maps();
    }
    readers(state, [](std::string_view key) { return config::get_option(key); });
}
// The readers mostly compete for locks, so wall time is measured; the option also puts "real_time"
// into the benchmark's name.
BENCHMARK(BM_GetOption)->Threads(8)->UseRealTime();

void BM_BareLookups(benchmark::State& state)
{
    readers(state, bare_lookup);
}
BENCHMARK(BM_BareLookups)->Threads(8)->UseRealTime();

void BM_GetOptionBesideAWriter(benchmark::State& state)
{
    if (state.thread_index() == 0) {
        fill_maps();
    }
    // Writes a key that no reader asks for, so the readers' results stay the same and only the
    // shared lock and map are disturbed.
    readers_with_writer(
        state, [](std::string_view key) { return config::get_option(key); },
        [](const std::string& value) { config::set_option("enable-lan-discovery", value); });
}
BENCHMARK(BM_GetOptionBesideAWriter)->Threads(8)->UseRealTime();

void BM_BareLookupsBesideAWriter(benchmark::State& state)
{
    readers_with_writer(state, bare_lookup, bare_store);
}
BENCHMARK(BM_BareLookupsBesideAWriter)->Threads(8)->UseRealTime();

// The names must match what the library builds from the function, `UseRealTime` and `Threads(8)`.
// Changing any of these at a `BENCHMARK` line means changing the text here.
VARNO_BENCH_RATIO(get_option, "get_option, 8 readers, vs bare locks and maps", "BM_GetOption/real_time/threads:8",
                  "BM_BareLookups/real_time/threads:8", 0.8);
VARNO_BENCH_RATIO(get_option_writer, "get_option, 8 readers and a writer, vs bare locks and maps",
                  "BM_GetOptionBesideAWriter/real_time/threads:8", "BM_BareLookupsBesideAWriter/real_time/threads:8",
                  0.8);

} // namespace
