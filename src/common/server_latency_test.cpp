#include "server_latency.h"

#include "config/config2.h"
#include "config/config2_global.h"
#include "config/option_scopes.h"
#include "config/rendezvous_server.h"
#include "isolated_test.h"
#include "peer_process.h"
#include "peers.h"
#include "rendezvous_proxy_peer.h"
#include "server_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace libtarnwick::common {
namespace {

namespace config = qel_common::config;
using namespace std::chrono_literals;
using qel_common::testing::PeerProcess;

// npm ws servers holding their upgrade answer for a while (testing/peers/websocket_echo.js).
class DelayedWebSocket
{
public:
    explicit DelayedWebSocket(int delay_ms)
    {
        const auto script = qel_common::testing::source_dir() / "libs/qel_common/testing/peers/websocket_echo.js";
        process_ = std::make_unique<PeerProcess>(
            std::vector<std::string>{"/usr/bin/env", "node", script.string(), "--delay", std::to_string(delay_ms)},
            script.parent_path());
        const auto line = process_->read_line().value_or("");
        EXPECT_TRUE(line.starts_with("port ")) << "the ws server did not start: is node or npm ws missing?";
        port = line.size() > 5 ? std::stoi(line.substr(5)) : 0;
    }
    // The rendezvous address whose WebSocket endpoint (port + 2) this server is.
    std::string server() const { return "127.0.0.1:" + std::to_string(port - 2); }
    int port = 0;

private:
    std::unique_ptr<PeerProcess> process_;
};

class LatencyTest : public qel_common::testing::IsolatedTest
{
protected:
    // The candidates: "rendezvous-servers" with a serial above 3.
    static void candidates(const std::vector<std::string>& servers)
    {
        std::string joined;
        for (const auto& server : servers) {
            joined += (joined.empty() ? "" : ",") + server;
        }
        config::set_option("rendezvous-servers", joined);
        config::set_serial(10);
        ASSERT_EQ(config::rendezvous_server_list(), servers);
    }
    static std::string closed_server() { return "127.0.0.1:" + std::to_string(qel_common::testing::free_port()); }
};

TEST_F(LatencyTest, OneCandidateMeasuresNothing)
{
    config::set_option("custom-rendezvous-server", closed_server());
    config::record_server_latency("kept.example", 5);
    run_latency_test_blocking();
    EXPECT_EQ(config::server_latencies_snapshot(), (std::map<std::string, std::int64_t>{{"kept.example", 5}}));
}

TEST_F(LatencyTest, TheReachableServerIsChosenAndTheTableEmptied)
{
    testing::RendezvousProxyPeer reachable("proxy", "1");
    ASSERT_TRUE(reachable.started());
    const auto closed = closed_server();
    const auto open = "127.0.0.1:" + std::to_string(reachable.port());
    candidates({closed, open});
    run_latency_test_blocking();
    EXPECT_EQ(config::config2_get().rendezvous_server, open);
    EXPECT_THAT(config::server_latencies_snapshot(), ::testing::IsEmpty());
}

TEST_F(LatencyTest, WebSocketProbesRunTogetherAndNeverWinWhenUnreachable)
{
    config::set_option("allow-websocket", "Y");
    DelayedWebSocket fast(10);
    DelayedWebSocket middle(40);
    DelayedWebSocket slow(200);
    const auto closed = closed_server();
    candidates({slow.server(), closed, middle.server(), fast.server()});
    std::thread run(run_latency_test_blocking);
    // Before the slow one ends: the others recorded, the fastest chosen.
    std::map<std::string, std::int64_t> seen;
    ASSERT_TRUE(qel_common::testing::wait_until(
        [&] {
            seen = config::server_latencies_snapshot();
            return seen.size() == 3 || seen.size() == 4;
        },
        20s));
    run.join();
    ASSERT_TRUE(seen.contains(closed)) << ::testing::PrintToString(seen);
    EXPECT_EQ(seen[closed], -1);
    EXPECT_GE(seen[fast.server()], 10'000);
    EXPECT_GE(seen[middle.server()], 40'000);
    EXPECT_LT(seen[fast.server()], seen[middle.server()]);
    EXPECT_EQ(config::config2_get().rendezvous_server, fast.server());
    EXPECT_THAT(config::server_latencies_snapshot(), ::testing::IsEmpty());
}

} // namespace
} // namespace libtarnwick::common
