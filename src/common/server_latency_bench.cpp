// One latency test over the ws:// route against three npm ws servers holding their upgrade
// answer 10, 40 and 200 ms, against the probe of the 200 ms server alone: the probes must not
// wait on each other. Userspace delays, since kernels may lack sch_netem.

#include "bench_home.h"
#include "bench_ratio.h"
#include "config/config2.h"
#include "config/option_scopes.h"
#include "peer_process.h"
#include "peers.h"
#include "runtime/block_on.h"
#include "server_latency.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace config = qel_common::config;
using qel_common::runtime::block_on;

struct Fixture
{
    Fixture()
    {
        const auto script = qel_common::testing::source_dir() / "libs/qel_common/testing/peers/websocket_echo.js";
        for (const int delay_ms : {10, 40, 200}) {
            servers.push_back(std::make_unique<qel_common::testing::PeerProcess>(
                std::vector<std::string>{"/usr/bin/env", "node", script.string(), "--delay", std::to_string(delay_ms)},
                script.parent_path()));
            const auto line = servers.back()->read_line().value_or("port 2");
            // The rendezvous address whose WebSocket endpoint (port + 2) this server is.
            addresses.push_back("127.0.0.1:" + std::to_string(std::stoi(line.substr(5)) - 2));
        }
    }
    void use() const
    {
        qel_common::testing::bench_home();
        config::set_option("allow-websocket", "Y");
        config::set_option("rendezvous-servers", addresses[0] + "," + addresses[1] + "," + addresses[2]);
        config::set_serial(10);
    }
    std::vector<std::unique_ptr<qel_common::testing::PeerProcess>> servers;
    std::vector<std::string> addresses;
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

void BM_LatencyTestThreeServers(benchmark::State& state)
{
    auto& f = fixture();
    f.use();
    for (auto _ : state) {
        block_on(libtarnwick::common::test_server_latency());
    }
}
BENCHMARK(BM_LatencyTestThreeServers)->UseRealTime();

void BM_SlowServerAlone(benchmark::State& state)
{
    auto& f = fixture();
    f.use();
    for (auto _ : state) {
        block_on(libtarnwick::common::latency_probe_task(f.addresses[2]));
    }
}
BENCHMARK(BM_SlowServerAlone)->UseRealTime();

} // namespace

VARNO_BENCH_RATIO(latency_test, "test_server_latency over 10, 40 and 200 ms servers vs the 200 ms one alone",
                  "BM_LatencyTestThreeServers/real_time", "BM_SlowServerAlone/real_time", 0.9);
