// The public IPv6 probe on a host whose route towards the STUN server uses a global address.

#include "ipv6_probe.h"

#include "isolated_test.h"
#include "peer_process.h"
#include "peers.h"
#include "runtime/block_on.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <gtest/gtest.h>

#include <cstdlib>

namespace libtarnwick::common {
namespace {

class Ipv6ProbeNetns : public qel_common::testing::IsolatedTest
{};

// Covers the path that ends before `stun_ipv6_task`. 2001:db8::2 begins with byte 0x20, so
// `is_public_ipv6` accepts it, and only the route lookup should touch the server's address.
TEST_F(Ipv6ProbeNetns, AGlobalLocalAddressIsStoredWithoutAStunPacket)
{
    // The test needs this variable to name the network namespace in which the responder runs.
    const char* stun_namespace = std::getenv("VARNO_NETNS_stun");
    ASSERT_NE(stun_namespace, nullptr);
    qel_common::testing::PeerProcess responder(
        {"/usr/sbin/ip", "netns", "exec", stun_namespace, std::string(qel_common::testing::kDebianPython),
         (qel_common::testing::source_dir() / "src/common/testing/stun_responder.py").string(), "2001:db8::1",
         "silent"});
    // The first line the responder prints is its port, so reading it also waits until the process
    // is up.
    const auto port = responder.read_line();
    ASSERT_TRUE(port) << "the STUN responder did not start: is python3 missing?";
    set_stun_servers({"[2001:db8::1]:" + *port});

    qel_common::runtime::block_on(probe_public_ipv6());
    ASSERT_TRUE(public_ipv6());
    EXPECT_EQ(public_ipv6()->address().to_string(), "2001:db8::2");
    EXPECT_EQ(public_ipv6()->port(), 0);
    EXPECT_EQ(logs.count(qel_common::log::Level::Debug, "Found public IPv6 address locally: [2001:db8::2]:0"), 1u);

    // Silence alone would prove little, as a request might still be on its way. The marker gives
    // the responder something to report: had a STUN request come earlier, the line read next would
    // be "request".
    boost::asio::io_context io;
    boost::asio::ip::udp::socket socket(io, boost::asio::ip::udp::v6());
    socket.send_to(boost::asio::buffer(std::string_view("marker")),
                   boost::asio::ip::udp::endpoint(boost::asio::ip::make_address("2001:db8::1"),
                                                  static_cast<std::uint16_t>(std::stoi(*port))));
    EXPECT_EQ(responder.read_line(), "other") << "no STUN request came before the marker";
}

} // namespace
} // namespace libtarnwick::common
