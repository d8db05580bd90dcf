// The NAT probe through a real masquerading router: network namespaces joined by veth, nftables
// on the router's egress, the scripted rendezvous server behind it.

#include "nat_probe.h"

#include "config/config2.h"
#include "config/option_scopes.h"
#include "isolated_test.h"
#include "peer_process.h"
#include "peers.h"
#include "runtime/block_on.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

namespace libtarnwick::common {
namespace {

namespace config = qel_common::config;

// The test process itself is the client; only nft and the server are moved into other namespaces,
// through "ip netns exec". The names of those come from the environment.
class NatTypeNetns : public qel_common::testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        ASSERT_EQ(qel_common::testing::missing_program("/usr/sbin/nft", "nftables"), "");
    }

    static std::string namespace_of(const char* name)
    {
        // For "nat" this reads VARNO_NETNS_nat. An unset variable gives an empty name, since a
        // string must not be built from a null pointer.
        const char* value = std::getenv((std::string("VARNO_NETNS_") + name).c_str());
        return value ? value : "";
    }

    // The masquerade rule on the router's egress towards the server, replacing any earlier one.
    static void masquerade(const std::string& flags)
    {
        // The flags end the masquerade statement: "fully-random" gives "masquerade fully-random",
        // and an empty text the plain form. The flush comes first, so no rule of an earlier test
        // stays beside the new one.
        const std::string rules = "flush ruleset\ntable ip nat {\n chain post {\n  type nat hook postrouting priority "
                                  "100;\n  oifname \"n1\" masquerade " +
                                  flags + "\n }\n}\n";
        const auto result = qel_common::testing::run_command(
            {"/usr/sbin/ip", "netns", "exec", namespace_of("nat"), "/usr/sbin/nft", "-f", "-"}, rules);
        ASSERT_EQ(result.exit_code, 0) << "nft failed for " << flags;
    }

    // Probes against the scripted server in its namespace; the ports it saw, in order.
    std::vector<int> probe()
    {
        const auto script = qel_common::testing::source_dir() / "libs/qel_common/testing/peers/rendezvous_server.js";
        qel_common::testing::PeerProcess server({"/usr/sbin/ip", "netns", "exec", namespace_of("server"),
                                                 "/usr/bin/env", "node", script.string(), "nat", "host=203.0.113.10"},
                                                script.parent_path());
        const auto line = server.read_line();
        EXPECT_TRUE(line) << "the rendezvous server did not start: is node or npm tweetnacl missing?";
        // EXPECT goes on after a failure and ASSERT cannot be used in a function that returns a
        // value, hence the return by hand; the callers' size check then fails.
        if (!line) {
            return {};
        }
        config::set_option("custom-rendezvous-server", "203.0.113.10:" + std::to_string(std::stoi(*line)));
        // Cleared so that the type read afterwards is this probe's own.
        config::set_nat_type(0);
        const auto probed = qel_common::runtime::block_on(nat_probe_once());
        EXPECT_TRUE(probed && *probed) << (probed ? "a port is missing" : probed.error().text);
        std::vector<int> ports;
        for (int i = 0; i < 2; ++i) {
            // A missing line is read as an empty object and gives port 0.
            ports.push_back(nlohmann::json::parse(server.read_line().value_or("{}")).value("source_port", 0));
        }
        return ports;
    }
};

// Plain masquerade keeps a source port that is free, so the server sees the one local port that
// both legs share.
TEST_F(NatTypeNetns, PortPreservingMasqueradeIsAsymmetric)
{
    masquerade("");
    const auto ports = probe();
    EXPECT_EQ(config::get_nat_type(), 1);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0], ports[1]);
    // The client's own address in its namespace, not the one the router puts in its place.
    EXPECT_EQ(config::get_option("local-ip-addr"), "192.0.2.2");
}

// Here the router draws a new port for each connection, so the two legs differ at the server
// although they leave from the same local port.
TEST_F(NatTypeNetns, FullyRandomMasqueradeIsSymmetric)
{
    masquerade("fully-random");
    const auto ports = probe();
    EXPECT_EQ(config::get_nat_type(), 2);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_NE(ports[0], ports[1]);
}

} // namespace
} // namespace libtarnwick::common
