/*
 * Checks how a connection is steered around a VPN: which destinations and settings qualify, which
 * interface is tried instead of the tunnel, and how probe outcomes are remembered, logged and
 * forgotten. The decision tests replace the route lookup, clock, resolver, socket pinning and
 * probe connection with fakes, so a test sets up a machine in memory and then asks for a decision.
 * A pick reads the present state without probing, while a decision runs the probes and stores what
 * they found. That stored state carries over between calls within a test, so the order of calls
 * and clock steps matters.
 */
#include "vpn_bypass.h"

#include "config/option_scopes.h"
#include "fake_bypass_seams.h"
#include "fake_clock.h"
#include "fake_resolver.h"
#include "isolated_test.h"
#include "proxy/resolver.h"
#include "runtime/block_on.h"
#include "vpn_bypass/bypass_decision.h"

#include <gtest/gtest.h>

namespace qel_common::vpn_bypass {
namespace {

namespace asio = boost::asio;

using VpnBypassUnit = testing::IsolatedTest;

// Port 21116 is fixed because these cases vary the address alone. The result is the IPv4 address
// to bypass for, or nothing when the bypass does not apply.
std::optional<asio::ip::address_v4> applies(const char* address)
{
    return vpn_bypass_applies({asio::ip::make_address(address), 21116});
}

TEST_F(VpnBypassUnit, AppliesToPublicIpv4Only)
{
    for (const char* address : {"10.0.0.1", "100.64.0.1", "100.127.255.255", "127.0.0.1", "169.254.1.1", "172.16.0.1",
                                "172.31.255.255", "192.168.1.1", "198.18.0.1", "198.19.255.255", "0.1.2.3", "224.0.0.1",
                                "240.0.0.1", "255.255.255.255", "2001:db8::1", "::ffff:203.0.113.10", "::1"}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(applies(address), std::nullopt);
    }
    for (const char* address : {"100.63.255.255", "100.128.0.1", "172.15.0.1", "172.32.0.1", "192.169.0.1",
                                "198.17.0.1", "198.20.0.1", "169.253.0.1", "203.0.113.10"}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(applies(address), asio::ip::make_address_v4(address));
    }
}

TEST_F(VpnBypassUnit, OptionsThatTurnItOff)
{
    // The option counts as off for the exact value "N" alone. Lower case, a longer word and the
    // empty value all leave the bypass on.
    for (const char* value : {"n", "No", "", "Y"}) {
        SCOPED_TRACE(value);
        config::set_option("enable-vpn-bypass", value);
        EXPECT_TRUE(vpn_bypass_enabled());
        EXPECT_TRUE(applies("203.0.113.10"));
    }
    config::set_option("enable-vpn-bypass", "N");
    EXPECT_FALSE(vpn_bypass_enabled());
    EXPECT_EQ(applies("203.0.113.10"), std::nullopt);
    // Set back to empty so that the checks below see the effect of the websocket option alone.
    config::set_option("enable-vpn-bypass", "");

    // The match is exact here too, but with the opposite letter: "Y" turns websocket on and
    // thereby the bypass off, while "y" changes nothing.
    config::set_option("allow-websocket", "y");
    EXPECT_TRUE(vpn_bypass_enabled());
    config::set_option("allow-websocket", "Y");
    EXPECT_FALSE(vpn_bypass_enabled());
    config::set_option("allow-websocket", "");

    // A configured SOCKS proxy also turns the bypass off, and the address check follows the same
    // switch.
    config::set_socks_settings(config::Socks5Server{"socks5://192.0.2.7:1080", "", ""});
    EXPECT_FALSE(vpn_bypass_enabled());
    EXPECT_EQ(applies("203.0.113.10"), std::nullopt);
}

// Interface flags, BSD values: up 0x1, point-to-point 0x10, running 0x40.
constexpr std::uint32_t kUp = 0x1 | 0x40;
// Marks an interface as a tunnel whatever its name is; see the case where an "en" interface
// carries it.
constexpr std::uint32_t kPointToPoint = 0x10;

std::uint32_t ip(const char* text)
{
    return asio::ip::make_address_v4(text).to_uint();
}

// A machine whose route to the destination leaves through `route` (its first address), with the
// interfaces listed, the rendezvous server rs.test:21116 at 203.0.113.10.
class VpnBypassDecision : public testing::IsolatedTest
{
protected:
    // The base class goes first, then the fakes are installed, and last the option and the machine
    // that the tests start from. A test that resets the process state has to install the fakes
    // again.
    void SetUp() override
    {
        IsolatedTest::SetUp();
        set_clock(clock_);
        set_route_probe(route_);
        set_socket_pinner(pinner_);
        set_probe_connector(probe_);
        proxy::set_resolver(resolver_);
        resolver_->add("rs.test", {"203.0.113.10"});
        config::set_option("custom-rendezvous-server", "rs.test:21116");
        // en1 is listed before en0 although its index is higher (9 against 4), so a choice made in
        // list order would show up as a wrong result.
        interfaces({{"lo", ip("127.0.0.1"), 1, kUp | 0x8},
                    {"utun0", ip("10.8.0.2"), 7, kUp | kPointToPoint},
                    {"en1", ip("198.51.100.2"), 9, kUp},
                    {"en0", ip("192.0.2.2"), 4, kUp}});
        // This is the address of utun0, so by default traffic to the server leaves through the
        // tunnel.
        route_through("10.8.0.2");
    }

    void interfaces(std::vector<platform::darwin::Ipv4Entry> entries) { platform().set_ipv4_entries(entries); }
    void route_through(const char* local) { route_->set_local(asio::ip::make_address_v4(local)); }

    // Asks what is known now and runs no probe. The kinds seen in these tests are None, NeedsProbe
    // and Known.
    static BypassPick pick() { return vpn_bypass_interface(asio::ip::make_address_v4("203.0.113.10")); }
    // Goes on to probe the candidates where needed and gives the chosen interface, or nothing when
    // none reaches the server.
    static std::optional<BypassChoice> decide() { return vpn_bypass_decide(asio::ip::make_address_v4("203.0.113.10")); }

    // Interface names in the order they were probed, repeats included.
    std::vector<std::string> probed() const
    {
        std::vector<std::string> names;
        for (const auto& call : probe_->calls()) {
            names.push_back(call.name);
        }
        return names;
    }

    // The fakes are shared pointers because the code under test holds them as well, while the test
    // keeps changing their answers and reading their calls.
    std::shared_ptr<testing::FakeClock> clock_ = std::make_shared<testing::FakeClock>();
    std::shared_ptr<testing::FakeRouteProbe> route_ = std::make_shared<testing::FakeRouteProbe>();
    std::shared_ptr<testing::FakeSocketPinner> pinner_ = std::make_shared<testing::FakeSocketPinner>();
    std::shared_ptr<testing::FakeProbeConnector> probe_ = std::make_shared<testing::FakeProbeConnector>();
    std::shared_ptr<testing::FakeResolver> resolver_ = std::make_shared<testing::FakeResolver>();
    testing::LogCapture logs_;
};

using VpnBypassUnitDecision = VpnBypassDecision;

// The default machine's two physical interfaces as name, usable addresses and index; 0xC0000202 is
// 192.0.2.2.
const BypassChoice kEn0{"en0", {0xC0000202}, 4};
// 0xC6336402 is 198.51.100.2.
const BypassChoice kEn1{"en1", {0xC6336402}, 9};

TEST_F(VpnBypassUnitDecision, RouteInterfaceDecidesWhetherToLook)
{
    struct Case
    {
        const char* name;
        std::vector<platform::darwin::Ipv4Entry> entries;
        const char* local;
        BypassPick::Kind expected;
    };
    // A probe is due when the route's local address belongs to a tunnel and a physical interface
    // is left to try. A route that already leaves through en0, an address that no entry has, or an
    // empty list gives None.
    const Case cases[] = {
        {"tunnel",
         {{"utun0", ip("10.8.0.2"), 7, kUp | kPointToPoint}, {"en0", ip("192.0.2.2"), 4, kUp}},
         "10.8.0.2",
         BypassPick::Kind::NeedsProbe},
        {"point_to_point_en",
         {{"en5", ip("10.8.0.2"), 7, kUp | kPointToPoint}, {"en0", ip("192.0.2.2"), 4, kUp}},
         "10.8.0.2",
         BypassPick::Kind::NeedsProbe},
        {"physical_route",
         {{"utun0", ip("10.8.0.2"), 7, kUp}, {"en0", ip("192.0.2.2"), 4, kUp}},
         "192.0.2.2",
         BypassPick::Kind::None},
        {"route_address_unlisted", {{"en0", ip("192.0.2.2"), 4, kUp}}, "10.9.9.9", BypassPick::Kind::None},
        {"no_listing", {}, "10.8.0.2", BypassPick::Kind::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        interfaces(c.entries);
        route_through(c.local);
        EXPECT_EQ(pick().kind, c.expected);
    }
    // No local address for the route means that nothing can be judged.
    route_->set_local(std::nullopt);
    EXPECT_EQ(pick().kind, BypassPick::Kind::None);
    // A failed listing is treated like an empty one: None, not an error handed to the caller.
    platform().set_ipv4_entries(make_error(ErrorKind::Other, "no listing"));
    route_through("10.8.0.2");
    EXPECT_EQ(pick().kind, BypassPick::Kind::None);
}

TEST_F(VpnBypassUnitDecision, CandidatesFilteredAndSortedByIndex)
{
    // The entries to be rejected have index 1 or 2, below en0's 4. If one of the filters failed,
    // its entry would sort first and be picked in place of en0.
    interfaces({
        {"utun0", ip("10.8.0.2"), 7, kUp | kPointToPoint},
        {"en1", ip("198.51.100.2"), 9, kUp},
        {"en1", ip("169.254.3.3"), 9, kUp},
        {"en1", ip("198.51.100.3"), 9, kUp},
        {"en0", ip("192.0.2.2"), 4, kUp},
        {"en2", ip("169.254.1.1"), 2, kUp}, // link-local only
        {"en3", ip("192.0.2.9"), 1, 0x1},   // not running
        {"en4", ip("192.0.2.10"), 1, kUp | kPointToPoint},
        {"eth0", ip("192.0.2.11"), 1, kUp}, // not "en"
        {"en6", ip("127.0.0.2"), 1, kUp},   // loopback only
    });
    auto first = pick();
    ASSERT_EQ(first.kind, BypassPick::Kind::NeedsProbe);
    EXPECT_EQ(first.choice, kEn0);
    EXPECT_EQ(first.description, "'en0' instead of 'utun0'");
    // The key under which an outcome is remembered: the index of the route's interface, then that
    // of the candidate.
    EXPECT_EQ(first.key, (PairKey{7, 4}));
    // With en0 failing, the decision has to move on to the next index, which is en1 with 9.
    probe_->answer("en0", make_error(ErrorKind::Other, "No route to host"));
    const auto chosen = decide();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name, "en1");
    // Usable addresses only, in list order.
    EXPECT_EQ(chosen->addresses, (std::vector<std::uint32_t>{ip("198.51.100.2"), ip("198.51.100.3")}));
    EXPECT_EQ(probed(), (std::vector<std::string>{"en0", "en1"}));
}

TEST_F(VpnBypassUnitDecision, ProbesRememberOutcomesAndLog)
{
    // en0 has the lower index and is tried first, so its failure is logged before the success of
    // en1.
    probe_->answer("en0", make_error(ErrorKind::Other, "No route to host"));
    probe_->answer("en1", Result<void>{}, std::chrono::milliseconds{42});
    EXPECT_EQ(decide(), kEn1);
    EXPECT_EQ(logs_.texts(), (std::vector<std::string>{
                                 "VPN bypass: off, 'en0' instead of 'utun0' does not reach the server (No route to "
                                 "host); next try in 5 min",
                                 "VPN bypass: on, 'en1' instead of 'utun0': 203.0.113.10:21116 answered in 42 ms",
                             }));
    ASSERT_EQ(probe_->calls().size(), 2u);
    EXPECT_EQ(probe_->calls()[1].server, asio::ip::tcp::endpoint(asio::ip::make_address("203.0.113.10"), 21116));
    EXPECT_EQ(probe_->calls()[1].timeout, std::chrono::milliseconds{3000});
    // Known now, without another probe.
    const auto known = pick();
    EXPECT_EQ(known.kind, BypassPick::Kind::Known);
    EXPECT_EQ(known.choice, kEn1);
    // A remembered success answers the second decision, so the call count stays at 2.
    EXPECT_EQ(decide(), kEn1);
    EXPECT_EQ(probe_->calls().size(), 2u);
}

TEST_F(VpnBypassUnitDecision, FailedPairSkippedForFiveMinutes)
{
    // One candidate alone, so a skipped pair leaves nothing else to choose.
    interfaces({{"utun0", ip("10.8.0.2"), 7, kUp | kPointToPoint}, {"en0", ip("192.0.2.2"), 4, kUp}});
    probe_->answer("en0", make_error(ErrorKind::TimedOut, "connection timed out"));
    EXPECT_EQ(decide(), std::nullopt);
    EXPECT_EQ(probe_->calls().size(), 1u);
    // At 299 seconds the failure still holds and no probe runs. One more second makes 300, the
    // five minutes named in the log line, and the pair may be tried again.
    clock_->advance(std::chrono::seconds{299});
    EXPECT_EQ(pick().kind, BypassPick::Kind::None);
    EXPECT_EQ(decide(), std::nullopt);
    EXPECT_EQ(probe_->calls().size(), 1u);
    clock_->advance(std::chrono::seconds{1});
    EXPECT_EQ(pick().kind, BypassPick::Kind::NeedsProbe);
    // The retry now succeeds, which replaces the remembered failure with a usable choice.
    probe_->answer("en0", Result<void>{});
    EXPECT_EQ(decide(), kEn0);
    EXPECT_EQ(probe_->calls().size(), 2u);
}

TEST_F(VpnBypassUnitDecision, AtMostEightProbesPerDecision)
{
    // The tunnel has index 99, well clear of the candidates, which take 1 to 10.
    std::vector<platform::darwin::Ipv4Entry> entries{{"utun0", ip("10.8.0.2"), 99, kUp | kPointToPoint}};
    for (std::uint32_t i = 0; i < 10; ++i) {
        const std::string name = "en" + std::to_string(i);
        entries.push_back({name, ip("192.0.2.2") + i, i + 1, kUp});
        probe_->answer(name, make_error(ErrorKind::Other, "Connection refused"));
    }
    interfaces(entries);
    // The first decision stops after eight failures. The second skips those eight, since the clock
    // has not moved, and probes the two that remain: 8 + 2 = 10.
    EXPECT_EQ(decide(), std::nullopt);
    EXPECT_EQ(probe_->calls().size(), 8u);
    EXPECT_EQ(decide(), std::nullopt);
    EXPECT_EQ(probe_->calls().size(), 10u);
}

TEST_F(VpnBypassUnitDecision, ServerLookupFailuresAreProbeFailures)
{
    // When the server's name cannot be resolved there is no address to connect to, so the
    // candidate is recorded as failed without a connection attempt.
    resolver_->fail("rs.test", make_error(ErrorKind::Other, "no such host"));
    interfaces({{"utun0", ip("10.8.0.2"), 7, kUp | kPointToPoint}, {"en0", ip("192.0.2.2"), 4, kUp}});
    EXPECT_EQ(decide(), std::nullopt);
    EXPECT_EQ(logs_.count("VPN bypass: off, 'en0' instead of 'utun0' does not reach the server (rs.test:21116: no "
                          "such host); next try in 5 min"),
              1u);
    // Starts over as a new process would, because the failure remembered above would keep the pair
    // 7 and 4 skipped for five minutes. The fakes, the option and the interfaces are set up once
    // more.
    restart_process_state();
    set_clock(clock_);
    set_route_probe(route_);
    set_probe_connector(probe_);
    proxy::set_resolver(resolver_);
    // The lookup itself succeeds here, but yields nothing that an IPv4 probe could use.
    resolver_->add("v6.test", {"2001:db8::1"});
    config::set_option("custom-rendezvous-server", "v6.test:21116");
    interfaces({{"utun0", ip("10.8.0.2"), 7, kUp | kPointToPoint}, {"en0", ip("192.0.2.2"), 4, kUp}});
    EXPECT_EQ(decide(), std::nullopt);
    EXPECT_EQ(logs_.count("VPN bypass: off, 'en0' instead of 'utun0' does not reach the server (v6.test:21116 has "
                          "no IPv4 address); next try in 5 min"),
              1u);
    // Neither failure reached the connector.
    EXPECT_EQ(probe_->calls().size(), 0u);
}

TEST_F(VpnBypassUnitDecision, NoPhysicalOneLoggedOncePerRouteChange)
{
    const std::string line = "VPN bypass: 203.0.113.10 goes through 'utun0', a virtual adapter, and no physical one "
                             "reaches the internet beside it";
    // utun1 has no point-to-point flag, yet it must not be offered as a physical interface either.
    interfaces({{"utun0", ip("10.8.0.2"), 7, kUp | kPointToPoint}, {"utun1", ip("10.9.0.2"), 8, kUp}});
    EXPECT_EQ(pick().kind, BypassPick::Kind::None);
    // Asking again over an unchanged route adds no second line.
    EXPECT_EQ(pick().kind, BypassPick::Kind::None);
    EXPECT_EQ(logs_.count(log::Level::Info, line), 1u);
    // Moving to utun1 logs a line for that route, and coming back to utun0 logs the first line
    // again. That makes two for utun0 and three in total.
    route_through("10.9.0.2");
    EXPECT_EQ(pick().kind, BypassPick::Kind::None);
    route_through("10.8.0.2");
    EXPECT_EQ(pick().kind, BypassPick::Kind::None);
    EXPECT_EQ(logs_.count(log::Level::Info, line), 2u);
    EXPECT_EQ(logs_.texts().size(), 3u);
}

TEST_F(VpnBypassUnitDecision, ForgetRemovesReachedByAddress)
{
    probe_->answer("en0", make_error(ErrorKind::Other, "No route to host"));
    EXPECT_EQ(decide(), kEn1);
    logs_.clear();
    // An address that was not reached around the VPN is not forgotten, and nothing is logged for
    // it.
    EXPECT_FALSE(vpn_bypass_forget({asio::ip::make_address("203.0.113.11"), 21116}));
    EXPECT_TRUE(logs_.texts().empty());
    // The address alone is compared: port 9999 differs from the probed 21116, yet the entry is
    // removed. The port appears in the log line only.
    EXPECT_TRUE(vpn_bypass_forget({asio::ip::make_address("203.0.113.10"), 9999}));
    EXPECT_EQ(logs_.texts(), (std::vector<std::string>{"VPN bypass: 203.0.113.10:9999 did not answer around the VPN, "
                                                       "checking again"}));
    // The entry is gone after the first call, so a repeat reports false.
    EXPECT_FALSE(vpn_bypass_forget({asio::ip::make_address("203.0.113.10"), 21116}));
    // en0 stays failed: the next decision probes en1 alone.
    probe_->answer("en1", make_error(ErrorKind::Other, "Connection refused"));
    EXPECT_EQ(decide(), std::nullopt);
    EXPECT_EQ(probed(), (std::vector<std::string>{"en0", "en1", "en1"}));
}

TEST_F(VpnBypassUnitDecision, PinsOnlyMatchingIpv4Sockets)
{
    // The unspecified IPv4 address and en0's own address are pinned. An address of en1 and an IPv6
    // address are passed over without a log line, which leaves two pins out of four calls.
    pin_socket_to_interface(kEn0, 5, {asio::ip::make_address("0.0.0.0"), 0});
    pin_socket_to_interface(kEn0, 5, {asio::ip::make_address("192.0.2.2"), 0});
    pin_socket_to_interface(kEn0, 5, {asio::ip::make_address("198.51.100.2"), 0});
    pin_socket_to_interface(kEn0, 5, {asio::ip::make_address("::"), 0});
    EXPECT_EQ(pinner_->pins(), (std::vector<std::string>{"en0", "en0"}));
    EXPECT_TRUE(logs_.texts().empty());
    // A refused pin ends in a warning; the call has no result for the caller to check.
    pinner_->fail_with(make_error(ErrorKind::Other, "Operation not permitted"));
    pin_socket_to_interface(kEn0, 5, {asio::ip::make_address("0.0.0.0"), 0});
    EXPECT_EQ(logs_.count(log::Level::Warn, "VPN bypass: failed to pin a TCP socket to en0: Operation not permitted"),
              1u);
}

TEST_F(VpnBypassUnitDecision, WorkerRunDecidesOnTheBlockingPool)
{
    probe_->answer("en0", make_error(ErrorKind::Other, "No route to host"));
    const asio::ip::tcp::endpoint server(asio::ip::make_address("203.0.113.10"), 21116);
    // The first run probes en0 and en1. The second takes the remembered en1, so two probes remain
    // the total.
    EXPECT_EQ(runtime::block_on(vpn_bypass_worker_run(server)), kEn1);
    EXPECT_EQ(runtime::block_on(vpn_bypass_worker_run(server)), kEn1);
    EXPECT_EQ(probe_->calls().size(), 2u);
    EXPECT_EQ(runtime::block_on(vpn_bypass_worker_run({asio::ip::make_address("192.168.1.1"), 80})), std::nullopt);
    EXPECT_EQ(runtime::block_on(vpn_bypass_worker_run({asio::ip::make_address("2001:db8::1"), 80})), std::nullopt);
    // The option outweighs a remembered success: the same server gives nothing once the bypass is
    // off.
    config::set_option("enable-vpn-bypass", "N");
    EXPECT_EQ(runtime::block_on(vpn_bypass_worker_run(server)), std::nullopt);
}

} // namespace
} // namespace qel_common::vpn_bypass
