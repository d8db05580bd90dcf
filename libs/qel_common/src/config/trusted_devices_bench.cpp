// Storing and first loading a trusted-device list of about 1 MiB of JSON, against the bare
// seal, encode and durable write (file and directory synced, as every settings file is) and
// the bare JSON parse of the same size.

#include "bench_home.h"
#include "bench_ratio.h"
#include "clock.h"
#include "config2.h"
#include "password_security/base64.h"
#include "process_state.h"
#include "trusted_devices.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

namespace {

namespace config = qel_common::config;

// Just under 1 MiB of JSON, the largest list that is stored: some 5000 devices.
std::vector<config::TrustedDevice> large_list()
{
    std::vector<config::TrustedDevice> devices;
    const auto now = qel_common::system_now_millis();
    for (int i = 0; i < 6000; ++i) {
        std::vector<std::uint8_t> hwid(32);
        for (std::size_t b = 0; b < hwid.size(); ++b) {
            hwid[b] = static_cast<std::uint8_t>(i * 7 + b);
        }
        devices.push_back(
            {std::move(hwid), now - i, std::to_string(100000000 + i), "Office desk " + std::to_string(i), "Mac OS"});
    }
    while (config::write_trusted_devices_json(devices).size() > config::kMaxTrustedDevicesJson) {
        devices.resize(devices.size() - 50);
    }
    return devices;
}

const std::vector<config::TrustedDevice>& devices()
{
    static const auto list = large_list();
    return list;
}

void BM_StoreTrustedDevices(benchmark::State& state)
{
    qel_common::testing::bench_home();
    for (auto _ : state) {
        config::store_trusted_devices(devices());
    }
    if (config::load_trusted_devices().size() != devices().size()) {
        state.SkipWithError("the list was not stored");
    }
}
BENCHMARK(BM_StoreTrustedDevices)->Unit(benchmark::kMillisecond);

void BM_BareSealAndWrite(benchmark::State& state)
{
    const auto& home = qel_common::testing::bench_home();
    const auto text = config::write_trusted_devices_json(devices());
    std::vector<unsigned char> key(crypto_secretbox_KEYBYTES, 7);
    const auto target = home / "bare.toml";
    for (auto _ : state) {
        std::vector<unsigned char> box(1 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + text.size());
        box[0] = 1;
        randombytes_buf(box.data() + 1, crypto_secretbox_NONCEBYTES);
        crypto_secretbox_easy(box.data() + 1 + crypto_secretbox_NONCEBYTES,
                              reinterpret_cast<const unsigned char*>(text.data()), text.size(), box.data() + 1,
                              key.data());
        std::string sealed = "trusted_devices = '00";
        qel_common::password_security::base64_append(sealed, box.data(), box.size());
        sealed += "'\n";
        qel_common::testing::bare_durable_write(target, sealed);
    }
}
BENCHMARK(BM_BareSealAndWrite)->Unit(benchmark::kMillisecond);

void BM_FirstLoadTrustedDevices(benchmark::State& state)
{
    qel_common::testing::bench_home();
    config::store_trusted_devices(devices());
    for (auto _ : state) {
        state.PauseTiming();
        // A new process: the record is read before the list is asked for.
        qel_common::process_state::reset_all();
        qel_common::testing::bench_home();
        (void)config::config2_get();
        state.ResumeTiming();
        if (config::load_trusted_devices().size() != devices().size()) {
            state.SkipWithError("the list was not loaded");
            break;
        }
    }
}
BENCHMARK(BM_FirstLoadTrustedDevices)->Unit(benchmark::kMillisecond);

void BM_BareJsonParse(benchmark::State& state)
{
    const auto text = config::write_trusted_devices_json(devices());
    for (auto _ : state) {
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
    }
}
BENCHMARK(BM_BareJsonParse)->Unit(benchmark::kMillisecond);

VARNO_BENCH_RATIO(store_trusted_devices, "store_trusted_devices vs bare seal, encode and write",
                  "BM_StoreTrustedDevices", "BM_BareSealAndWrite", 0.7);
VARNO_BENCH_RATIO(load_trusted_devices, "first load_trusted_devices vs nlohmann::json::parse",
                  "BM_FirstLoadTrustedDevices", "BM_BareJsonParse", 0.8);

} // namespace
