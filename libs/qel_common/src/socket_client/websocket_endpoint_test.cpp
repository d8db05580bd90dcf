/*
 * Checks how a server endpoint becomes a WebSocket URL, and the host and port split that the
 * mapping rests on. The fixture turns the option on before each test, so a test body sets just the
 * options it varies. Rows of endpoint and expected text go through one helper, which names the
 * failing row. Whether the port belongs to the rendezvous service decides the path for a host name
 * but the port number for an IP address, so the port tables hold both sorts.
 */
#include "websocket_endpoint.h"

#include "config/option_scopes.h"
#include "isolated_test.h"
#include "socket_client/address_text.h"

#include <gtest/gtest.h>

namespace qel_common::socket_client {
namespace {

using config::set_option;

// One row: `expected` is the whole URL, or the endpoint itself where no rewriting may happen.
// `name` serves the failure trace alone.
struct Case
{
    const char* name;
    const char* endpoint;
    const char* expected;
};

// EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
void expect_all(const std::vector<Case>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(websocket_endpoint(c.endpoint), c.expected);
    }
}

class WebsocketEndpoint : public testing::IsolatedTest
{
protected:
    // Without "Y" the function returns its input at once; the URL tables would fail, and
    // UnchangedForms would pass without testing anything.
    void SetUp() override
    {
        IsolatedTest::SetUp();
        set_option("allow-websocket", "Y");
    }
};

// The option is compared exactly, so "y" and "Yes" count as off. The last check turns the same
// host name into a URL, which shows the loop was not using an endpoint that stays unchanged
// anyway.
TEST_F(WebsocketEndpoint, OnlyExactlyYTurnsEndpointsIntoUrls)
{
    for (const char* value : {"y", "Yes", "", "N"}) {
        SCOPED_TRACE(value);
        set_option("allow-websocket", value);
        EXPECT_EQ(websocket_endpoint("rs.example.net:21116"), "rs.example.net:21116");
        EXPECT_EQ(websocket_endpoint("192.0.2.1:21116"), "192.0.2.1:21116");
    }
    set_option("allow-websocket", "Y");
    EXPECT_EQ(websocket_endpoint("rs.example.net:21116"), "ws://rs.example.net/ws/id");
}

TEST_F(WebsocketEndpoint, DefaultRendezvousPort)
{
    // With 21116 as the rendezvous port, 21115 (one below) belongs to the same service and gives
    // 21116 + 2 = 21118, not 21117. Port 21117 is an ordinary port and gives 21117 + 2 = 21119.
    // For names the port is dropped, and only the path tells the two services apart.
    expect_all({
        {"name_rendezvous_port", "rs.example.net:21116", "ws://rs.example.net/ws/id"},
        {"name_one_below", "rs.example.net:21115", "ws://rs.example.net/ws/id"},
        {"name_relay_port", "rs.example.net:21117", "ws://rs.example.net/ws/relay"},
        {"name_other_port", "rs.example.net:30000", "ws://rs.example.net/ws/relay"},
        {"ipv4_rendezvous_port", "192.0.2.1:21116", "ws://192.0.2.1:21118"},
        {"ipv4_relay_port", "192.0.2.1:21117", "ws://192.0.2.1:21119"},
        {"ipv4_one_below", "192.0.2.1:21115", "ws://192.0.2.1:21118"},
        {"ipv6_bracketed", "[2001:db8::1]:21116", "ws://[2001:db8::1]:21118"},
        {"ipv6_loopback_starts_with_colons", "[::1]:21116", "ws://[::1]:21118"},
        {"plus_port", "rs.example.net:+21116", "ws://rs.example.net/ws/id"},
        // IPV4_LITERAL wants digits after the colon: a "+" port makes the address a host name.
        {"plus_port_ipv4", "192.0.2.1:+21117", "ws://192.0.2.1/ws/relay"},
        {"hex_name_is_a_host", "cafe:8080", "ws://cafe/ws/relay"},
        {"ipv4_out_of_range_is_a_name", "256.1.1.1:21116", "ws://256.1.1.1/ws/id"},
        // Past the int32 range the sum is written as it is; the connect then fails.
        {"sum_past_int32", "192.0.2.1:2147483647", "ws://192.0.2.1:2147483649"},
    });
}

TEST_F(WebsocketEndpoint, UnchangedForms)
{
    // The empty text and the two finished URLs return before the split; the other rows come back
    // because the split refuses them. Passing a result through the function again therefore
    // changes nothing.
    expect_all({
        {"empty", "", ""},
        {"no_port", "rs.example.net", "rs.example.net"},
        {"port_zero", "rs.example.net:0", "rs.example.net:0"},
        {"negative_port", "rs.example.net:-5", "rs.example.net:-5"},
        {"port_not_a_number", "rs.example.net:http", "rs.example.net:http"},
        {"port_past_int32", "rs.example.net:2147483648", "rs.example.net:2147483648"},
        {"two_colons", "a:b:21116", "a:b:21116"},
        {"bare_ipv6", "2001:db8::1", "2001:db8::1"},
        {"already_ws", "ws://rs.example.net/ws/id", "ws://rs.example.net/ws/id"},
        {"already_wss", "wss://rs.example.net/ws/id", "wss://rs.example.net/ws/id"},
        {"bracketed_without_port", "[2001:db8::1]", "[2001:db8::1]"},
    });
}

TEST_F(WebsocketEndpoint, ApiServerSchemeDecidesWssForNamesOnly)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://api.example.net", "wss://rs.example.net/ws/id"},
        {"https", "wss://rs.example.net/ws/id"},
        {"http://api.example.net", "ws://rs.example.net/ws/id"},
        {"HTTPS://api.example.net", "ws://rs.example.net/ws/id"},
        {"http", "ws://rs.example.net/ws/id"},
    };
    for (const auto& [api, expected] : cases) {
        SCOPED_TRACE(api);
        set_option("api-server", api);
        EXPECT_EQ(websocket_endpoint("rs.example.net:21116"), expected);
        // IP addresses return before the scheme is chosen, so they stay on ws whatever the API
        // server is.
        EXPECT_EQ(websocket_endpoint("192.0.2.1:21116"), "ws://192.0.2.1:21118");
        EXPECT_EQ(websocket_endpoint("[2001:db8::1]:21116"), "ws://[2001:db8::1]:21118");
    }
}

TEST_F(WebsocketEndpoint, RendezvousPortFromTheServerChoice)
{
    // The rendezvous port is now 30000, so 29999 also maps to 30000 + 2 = 30002. Port 21116 has
    // become an ordinary port: its IP row still gives 21118, now as 21116 + 2, and only the name
    // row shows the change, by its relay path.
    set_option("custom-rendezvous-server", "rs.example.net:30000");
    expect_all({
        {"ip_on_port", "192.0.2.1:30000", "ws://192.0.2.1:30002"},
        {"ip_one_below", "192.0.2.1:29999", "ws://192.0.2.1:30002"},
        {"name_on_port", "relay.example.net:30000", "ws://relay.example.net/ws/id"},
        {"name_one_below", "relay.example.net:29999", "ws://relay.example.net/ws/id"},
        {"default_port_is_relay_now", "relay.example.net:21116", "ws://relay.example.net/ws/relay"},
        {"ip_default_port", "192.0.2.1:21116", "ws://192.0.2.1:21118"},
    });
    // A server choice without a usable port assumes 21116.
    set_option("custom-rendezvous-server", "rs.example.net:x");
    // Port "x" cannot be split off, so the default port applies and 21116 gets the rendezvous path
    // instead of the relay one.
    EXPECT_EQ(websocket_endpoint("h.example.net:21116"), "ws://h.example.net/ws/id");
}

TEST(WebsocketEndpointSplit, HostAndPort)
{
    struct SplitCase
    {
        const char* text;
        std::optional<HostPort> expected;
    };
    // Accepted ports run from 1 to 2147483647, with an optional plus sign. The brackets are gone
    // from the split host, which is why websocket_endpoint cuts an IP address out of the endpoint
    // text instead of using that host.
    const SplitCase cases[] = {
        {"h:80", HostPort{"h", 80}},
        {"h:+80", HostPort{"h", 80}},
        {"[::1]:21116", HostPort{"::1", 21116}},
        {"cafe:8080", HostPort{"cafe", 8080}},
        {"h:2147483647", HostPort{"h", 2147483647}},
        {"h:2147483648", std::nullopt},
        {"h:0", std::nullopt},
        {"h:-1", std::nullopt},
        {"h:", std::nullopt},
        {":80", std::nullopt},
        {"h", std::nullopt},
        {"a:b:1", std::nullopt},
        {"::1", std::nullopt},
        {"[::1]:x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(split_host_port(c.text), c.expected);
    }
}

} // namespace
} // namespace qel_common::socket_client
