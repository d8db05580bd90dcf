// Runs inside the client namespace of vpn_bypass_netns.topology (testing/netns/netns_run).

#include "vpn_bypass.h"

#include "config/option_scopes.h"
#include "interface_list.h"
#include "isolated_test.h"
#include "log_capture.h"
#include "peer_process.h"
#include "peers.h"
#include "runtime/block_on.h"
#include "socket_client/proxy_aware_tcp_connect.h"
#include "vpn_bypass/bypass_decision.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qel_common::vpn_bypass {
namespace {

namespace asio = boost::asio;

const auto kServer = asio::ip::make_address_v4("203.0.113.10");

// An unset variable becomes an empty string, which `SetUp` turns into a failure with a hint on how
// to run the test.
std::string netns(const char* name)
{
    const char* value = std::getenv((std::string("VARNO_NETNS_") + name).c_str());
    return value != nullptr ? value : "";
}

// Runs `ip` with the arguments; true when it succeeded.
bool ip(std::vector<std::string> args)
{
    args.insert(args.begin(), testing::find_on_path("ip"));
    return testing::run_command(args).exit_code == 0;
}

// A TCP listener on 203.0.113.10:port in en1's peer, holding every connection open.
class Listener
{
public:
    // Blocks until the script prints its first line. The script prints only after `listen`, so a
    // ready listener already takes connections, and it flushes because output to a pipe would
    // otherwise stay buffered. Another first line leaves `ready_` false.
    explicit Listener(std::uint16_t port)
        : process_({testing::find_on_path("ip"), "netns", "exec", netns("en1peer"), std::string(testing::kDebianPython),
                    "-c",
                    "import socket\n"
                    "s = socket.socket()\n"
                    "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                    "s.bind(('203.0.113.10', " +
                        std::to_string(port) +
                        "))\n"
                        "s.listen(16)\n"
                        "print('ready', flush=True)\n"
                        "held = []\n"
                        "while True:\n"
                        "    held.append(s.accept())\n"})
    {
        ready_ = process_.read_line() == "ready";
    }
    bool ready() const { return ready_; }

private:
    testing::PeerProcess process_;
    bool ready_ = false;
};

// Each test starts with the server listening behind en1 and the default route going through utun0.
// The peer behind en0 does not reach the server, so a full decision has one failing and one
// working candidate.
class VpnBypassNetns : public testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        ASSERT_NE(netns("client"), "") << "runs under testing/netns/netns_run";
        // The namespace's real interfaces, read once: the topology does not change them.
        platform().set_ipv4_entries(platform::darwin::InterfaceList::ipv4_entries());
        // Address and port must match `kServer` and the listener started below, since this is the
        // server the probes are expected to reach.
        config::set_option("custom-rendezvous-server", "203.0.113.10:21116");
        listener_.emplace(21116);
        ASSERT_TRUE(listener_->ready());
    }
    void TearDown() override
    {
        listener_.reset();
        IsolatedTest::TearDown();
    }

    // Matches by prefix because the log lines end in parts that vary, such as the elapsed time or
    // the system's error text.
    std::vector<std::string> lines_starting(std::string_view prefix) const
    {
        std::vector<std::string> found;
        for (const auto& text : logs_.texts()) {
            if (text.starts_with(prefix)) {
                found.push_back(text);
            }
        }
        return found;
    }

    struct Connected
    {
        std::string error; // empty on success
        std::optional<tcp::SocketAddress> local;
    };

    // Runs the real connector, so the decision, the pinning and the forgetting are tested
    // together, unlike the tests that call `vpn_bypass_decide` directly.
    static Connected connect(std::uint64_t timeout_ms)
    {
        // `timeout_ms` is read from the lambda object, which must outlive the coroutine. It does,
        // because `block_on` waits within the same full expression.
        return runtime::block_on([timeout_ms]() -> asio::awaitable<Connected> {
            auto stream =
                co_await socket_client::proxy_aware_tcp_connect("203.0.113.10:21116", std::nullopt, timeout_ms);
            if (!stream) {
                co_return Connected{stream.error().text, std::nullopt};
            }
            co_return Connected{"", stream->local_address()};
        }());
    }

    // Optional so that a test can stop the server midway with `reset()`.
    std::optional<Listener> listener_;
    testing::LogCapture logs_;
};

TEST_F(VpnBypassNetns, DecideProbesEn0ThenEn1)
{
    const auto choice = vpn_bypass_decide(kServer);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->name, "en1");
    EXPECT_EQ(choice->addresses, std::vector<std::uint32_t>{asio::ip::make_address_v4("198.51.100.2").to_uint()});
    // The reason in parentheses is the system's text, so the line is checked in two halves around
    // it. The "5 min" at its end is `kRetryAfter`, 300 s.
    const auto off = lines_starting("VPN bypass: off, 'en0' instead of 'utun0' does not reach the server (");
    ASSERT_EQ(off.size(), 1u);
    EXPECT_TRUE(off[0].ends_with("); next try in 5 min")) << off[0];
    EXPECT_EQ(lines_starting("VPN bypass: on, 'en1' instead of 'utun0': 203.0.113.10:21116 answered in ").size(), 1u);
    const auto known = vpn_bypass_interface(kServer);
    EXPECT_EQ(known.kind, BypassPick::Kind::Known);
    EXPECT_EQ(vpn_bypass_decide(kServer), choice);
    // The prefix stops at "o" to match both "on" and "off". Still two lines after the second
    // decision means that it was answered from memory without probing again.
    EXPECT_EQ(lines_starting("VPN bypass: o").size(), 2u);
}

TEST_F(VpnBypassNetns, DirectConnectLeavesPinnedThroughEn1)
{
    const auto connected = connect(3000);
    ASSERT_EQ(connected.error, "");
    ASSERT_TRUE(connected.local);
    // This is en1's address, so the connection left through en1 and not through the default route.
    EXPECT_EQ(connected.local->address().to_string(), "198.51.100.2");

    // The control case: the listener is still up, yet the system's route through utun0 does not
    // reach it, so the success above came from the bypass.
    config::set_option("enable-vpn-bypass", "N");
    EXPECT_EQ(connect(500).error, "Failed to connect to 203.0.113.10:21116");
}

TEST_F(VpnBypassNetns, StoppedServerIsForgottenAndDecidedAgain)
{
    ASSERT_TRUE(vpn_bypass_decide(kServer));
    listener_.reset();
    // Drops the lines of the first decision, so the counts below cover only what the failed
    // connect causes.
    logs_.clear();
    EXPECT_EQ(connect(500).error, "Failed to connect to 203.0.113.10:21116");
    EXPECT_EQ(logs_.count("VPN bypass: 203.0.113.10:21116 did not answer around the VPN, checking again"), 1u);
    // en0 is still known to fail: the second decision probes en1 alone, then the second attempt
    // takes the system's route.
    const auto off = lines_starting("VPN bypass: off, ");
    ASSERT_EQ(off.size(), 1u);
    EXPECT_TRUE(off[0].starts_with("VPN bypass: off, 'en1' instead of 'utun0' does not reach the server (")) << off[0];
    EXPECT_EQ(lines_starting("VPN bypass: on, ").size(), 0u);
}

TEST_F(VpnBypassNetns, BlackholedProbeTimesOut)
{
    // A blackhole route drops packets silently, so the probe hears nothing and runs into its 3 s
    // limit, while an unreachable route answers with an error at once.
    ASSERT_TRUE(ip({"-n", netns("en0peer"), "route", "replace", "blackhole", "203.0.113.0/24"}));
    const auto choice = vpn_bypass_decide(kServer);
    // Restored before the assertion, which would leave the function on failure and keep the
    // changed route in the namespace.
    ip({"-n", netns("en0peer"), "route", "replace", "unreachable", "203.0.113.0/24"});
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->name, "en1");
    // The lower-case "connection timed out" is the connector's own text for an expired deadline,
    // not the system's message for a timed-out connect.
    EXPECT_EQ(logs_.count("VPN bypass: off, 'en0' instead of 'utun0' does not reach the server (connection timed "
                          "out); next try in 5 min"),
              1u);
}

TEST_F(VpnBypassNetns, RouteInterfaceDecidesWhetherToLook)
{
    // The old route goes first because the kernel refuses a second default route with the same
    // metric.
    ASSERT_TRUE(ip({"route", "del", "default", "dev", "utun0", "metric", "10"}));
    ASSERT_TRUE(ip({"route", "add", "default", "dev", "en5", "metric", "10"}));
    const auto through_en5 = vpn_bypass_interface(kServer);
    ip({"route", "del", "default", "dev", "en5", "metric", "10"});
    // The best route left is en0's own.
    const auto through_en0 = vpn_bypass_interface(kServer);
    // The original route has to be back before the last expectation, which looks through utun0
    // again.
    ip({"route", "add", "default", "dev", "utun0", "metric", "10"});
    // en5 is treated as virtual despite its "en" name, which the decision does for point-to-point
    // interfaces. The lookup only reports the pair to probe, so en0 is named although its probe
    // would fail.
    EXPECT_EQ(through_en5.kind, BypassPick::Kind::NeedsProbe);
    EXPECT_EQ(through_en5.description, "'en0' instead of 'en5'");
    EXPECT_EQ(through_en0.kind, BypassPick::Kind::None);
    EXPECT_EQ(vpn_bypass_interface(kServer).description, "'en0' instead of 'utun0'");
}

} // namespace
} // namespace qel_common::vpn_bypass
