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

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace libtarnwick::common {
namespace {

namespace config = qel_common::config;
using namespace std::chrono_literals;
using qel_common::testing::PeerProcess;

// An npm ws server holding every upgrade answer until the test releases it
// (testing/peers/websocket_echo.js --hold): the probes end in the order the test gives, whatever
// the machine's load.
class HeldWebSocket
{
public:
    HeldWebSocket()
    {
        const auto script = qel_common::testing::source_dir() / "libs/qel_common/testing/peers/websocket_echo.js";
        process_ = std::make_unique<PeerProcess>(
            std::vector<std::string>{"/usr/bin/env", "node", script.string(), "--hold"}, script.parent_path());
        const auto line = process_->read_line().value_or("");
        EXPECT_TRUE(line.starts_with("port ")) << "the ws server did not start: is node or npm ws missing?";
        port_ = line.size() > 5 ? std::stoi(line.substr(5)) : 0;
    }
    // The rendezvous address whose WebSocket endpoint (port + 2) this server is.
    std::string server() const { return "127.0.0.1:" + std::to_string(port_ - 2); }
    // Answers the upgrades it holds and every later one.
    void release() const { ::kill(process_->pid(), SIGUSR2); }

private:
    std::unique_ptr<PeerProcess> process_;
    int port_ = 0;
};

// A loopback port bound and never listening, for the test's life: a connection to it is refused,
// and no other program can take it meanwhile (a port merely found free may be in use by then).
class RefusedPort
{
public:
    RefusedPort()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port = ntohs(address.sin_port);
    }
    ~RefusedPort() { ::close(fd_); }
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;

    int port = 0;

private:
    int fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
    const HeldWebSocket fast, middle, slow;
    const RefusedPort refused;
    const auto closed = "127.0.0.1:" + std::to_string(refused.port - 2);
    candidates({slow.server(), closed, middle.server(), fast.server()});
    const auto recorded = [](std::size_t count) {
        return qel_common::testing::wait_until([&] { return config::server_latencies_snapshot().size() == count; },
                                               20s);
    };
    std::thread run(run_latency_test_blocking);
    // Side by side: while the first listed waits for its server, the others end, each when the
    // test releases its server.
    EXPECT_TRUE(recorded(1)) << "the unreachable one";
    fast.release();
    EXPECT_TRUE(recorded(2));
    middle.release();
    EXPECT_TRUE(recorded(3));
    auto seen = config::server_latencies_snapshot();
    EXPECT_EQ(config::config2_get().rendezvous_server, fast.server()) << "the fastest chosen";
    slow.release();
    run.join();
    ASSERT_TRUE(seen.contains(closed)) << ::testing::PrintToString(seen);
    EXPECT_EQ(seen[closed], -1);
    EXPECT_GT(seen[fast.server()], 0);
    EXPECT_LT(seen[fast.server()], seen[middle.server()]);
    EXPECT_EQ(config::config2_get().rendezvous_server, fast.server());
    EXPECT_THAT(config::server_latencies_snapshot(), ::testing::IsEmpty());
}

} // namespace
} // namespace libtarnwick::common
