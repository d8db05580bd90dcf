// The connect targets of the latency test, on the default port 21116 of a namespace's loopback.

#include "server_latency.h"

#include "config/config2.h"
#include "config/option_scopes.h"
#include "config/rendezvous_server.h"
#include "isolated_test.h"
#include "runtime/block_on.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

namespace libtarnwick::common {
namespace {

namespace asio = boost::asio;
namespace config = qel_common::config;

class LatencyTestNetns : public qel_common::testing::IsolatedTest
{};

TEST_F(LatencyTestNetns, TargetFormsThroughTheDefaultPort)
{
    asio::io_context io;
    const auto listen = [&](const char* address, std::uint16_t port) {
        auto acceptor = std::make_unique<asio::ip::tcp::acceptor>(
            io, asio::ip::tcp::endpoint(asio::ip::make_address(address), port));
        acceptor->non_blocking(true);
        return acceptor;
    };
    auto v4_default = listen("127.0.0.1", 21116);
    auto v6_default = listen("::1", 21116);
    auto v6_other = listen("::1", 0);
    const auto other_port = v6_other->local_endpoint().port();
    // A name or IPv4 address without a port, a bare IPv6 address, a bracketed one with a port.
    // The server list keeps only dotted entries, so the probes run one by one here.
    const std::vector<std::string> servers = {"localhost", "::1", "[::1]:" + std::to_string(other_port)};
    for (const auto& server : servers) {
        qel_common::runtime::block_on(latency_probe_task(server));
    }
    const auto latencies = config::server_latencies_snapshot();
    for (const auto& server : servers) {
        EXPECT_GT(latencies.contains(server) ? latencies.at(server) : 0, 0) << server;
    }
    for (auto* acceptor : {v4_default.get(), v6_default.get(), v6_other.get()}) {
        boost::system::error_code ec;
        asio::ip::tcp::socket accepted(io);
        acceptor->accept(accepted, ec);
        EXPECT_FALSE(ec) << acceptor->local_endpoint() << " got no connection: " << ec.message();
    }
}

} // namespace
} // namespace libtarnwick::common
