#include "socks5_client.h"

#include "config/option_scopes.h"
#include "fake_resolver.h"
#include "isolated_test.h"
#include "proxy_peers.h"
#include "runtime/block_on.h"
#include "scripted_server.h"
#include "socket_client/proxy_aware_tcp_connect.h"
#include "stream_echo.h"
#include "tcp/socket_byte_stream.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gtest/gtest.h>

namespace qel_common::proxy {
namespace {

namespace asio = boost::asio;
using testing::ScriptStep;

struct Outcome
{
    std::string error;  // empty on success
    std::string tunnel; // what came back for "ping" on success
};

Outcome run_socks5(std::uint16_t port, TargetAddress target, std::optional<ProxyCredentials> credentials)
{
    return runtime::block_on([&]() -> asio::awaitable<Outcome> {
        asio::ip::tcp::socket socket(co_await asio::this_coro::executor);
        co_await socket.async_connect({asio::ip::make_address("127.0.0.1"), port}, asio::as_tuple(asio::use_awaitable));
        auto stream = tcp::make_tcp_byte_stream(std::move(socket));
        auto done = co_await socks5_connect(*stream, target, credentials);
        if (!done) {
            co_return Outcome{done.error().text, {}};
        }
        const std::string ping = "ping";
        (void)co_await stream->write_some({reinterpret_cast<const std::uint8_t*>(ping.data()), ping.size()});
        std::string got;
        std::uint8_t buffer[64];
        while (got.size() < 8) {
            auto n = co_await stream->read_some(buffer);
            if (!n || *n == 0) {
                break;
            }
            got.append(reinterpret_cast<const char*>(buffer), *n);
        }
        co_return Outcome{{}, got};
    }());
}

const TargetAddress kIpv4Target = asio::ip::tcp::endpoint(asio::ip::make_address("192.0.2.9"), 21116);
const std::string kIpv4Request = std::string("\x05\x01\x00\x01\xc0\x00\x02\x09\x52\x7c", 10);

std::string reply(char code, std::string bound = std::string("\x01\x00\x00\x00\x00\x00\x00", 7))
{
    return std::string("\x05", 1) + code + std::string("\x00", 1) + bound;
}

TEST(ProxySocks5Replies, ScriptedTable)
{
    struct Case
    {
        const char* name;
        std::vector<ScriptStep> script;
        std::optional<ProxyCredentials> credentials;
        std::string error;
    };
    const auto after_request = [](std::string answer) {
        return std::vector<ScriptStep>{ScriptStep::read_exactly(3), ScriptStep::write(std::string("\x05\x00", 2)),
                                       ScriptStep::read_exactly(10), ScriptStep::write(std::move(answer)),
                                       ScriptStep::close()};
    };
    const auto choice = [](std::string answer) {
        return std::vector<ScriptStep>{ScriptStep::read_exactly(3), ScriptStep::write(std::move(answer)),
                                       ScriptStep::close()};
    };
    std::vector<Case> cases = {
        {"general_failure", after_request(reply(1)), {}, "General SOCKS server failure"},
        {"not_allowed", after_request(reply(2)), {}, "Connection not allowed by ruleset"},
        {"network_unreachable", after_request(reply(3)), {}, "Network unreachable"},
        {"host_unreachable", after_request(reply(4)), {}, "Host unreachable"},
        {"refused", after_request(reply(5)), {}, "Connection refused"},
        {"ttl_expired", after_request(reply(6)), {}, "TTL expired"},
        {"command_not_supported", after_request(reply(7)), {}, "Command not supported"},
        {"address_type_not_supported", after_request(reply(8)), {}, "Address type not supported"},
        {"unknown_code", after_request(reply(9)), {}, "Unknown error"},
        {"reply_bad_version", after_request(std::string("\x04\x00\x00\x01", 4)), {}, "Invalid response version"},
        {"reserved_byte", after_request(std::string("\x05\x00\x01\x01", 4)), {}, "Invalid reserved byte"},
        {"unknown_address_type", after_request(std::string("\x05\x00\x00\x05", 4)), {}, "Unknown address type"},
        {"choice_bad_version", choice(std::string("\x04\x00", 2)), {}, "Invalid response version"},
        {"no_acceptable_method", choice(std::string("\x05\xff", 2)), {}, "No acceptable auth methods"},
        {"unknown_method", choice(std::string("\x05\x01", 2)), {}, "Unknown auth method"},
        {"password_chosen_without_credentials", choice(std::string("\x05\x02", 2)), {}, "Authorization required"},
        {"password_refused",
         {ScriptStep::read_exactly(4), ScriptStep::write(std::string("\x05\x02", 2)), ScriptStep::read_exactly(11),
          ScriptStep::write(std::string("\x01\x01", 2)), ScriptStep::close()},
         ProxyCredentials{"user", "pass"},
         "Password auth failure, code: 1"},
        {"eof_during_reply", after_request(std::string("\x05\x00", 2)), {}, "failed to fill whole buffer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScriptedServer proxy(c.script);
        EXPECT_EQ(run_socks5(proxy.port(), kIpv4Target, c.credentials).error, c.error);
    }
}

TEST(ProxySocks5Replies, RequestBytesByAddressTypeAndBoundAddressReadExactly)
{
    struct Case
    {
        const char* name;
        TargetAddress target;
        std::string request;
        std::string bound; // the reply's ATYP, BND.ADDR, BND.PORT
    };
    const Case cases[] = {
        {"ipv4", kIpv4Target, kIpv4Request, std::string("\x01\x7f\x00\x00\x01\x10\x00", 7)},
        {"domain", DomainTarget{"rs.example", 21116}, std::string("\x05\x01\x00\x03\x0ars.example\x52\x7c", 17),
         std::string("\x03\x04host\x10\x00", 8)},
        {"ipv6", asio::ip::tcp::endpoint(asio::ip::make_address("2001:db8::1"), 21116),
         std::string("\x05\x01\x00\x04\x20\x01\x0d\xb8", 8) + std::string(11, '\0') + std::string("\x01\x52\x7c", 3),
         std::string("\x04", 1) + std::string(18, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The proxy's reply and the tunnel's first bytes arrive together.
        testing::ScriptedServer proxy({ScriptStep::read_exactly(3), ScriptStep::write(std::string("\x05\x00", 2)),
                                       ScriptStep::read_exactly(c.request.size()),
                                       ScriptStep::write(reply(0, c.bound) + "pong"), ScriptStep::read_exactly(4),
                                       ScriptStep::write("done"), ScriptStep::close()});
        const auto outcome = run_socks5(proxy.port(), c.target, std::nullopt);
        EXPECT_EQ(outcome.error, "");
        EXPECT_EQ(outcome.tunnel, "pongdone");
        EXPECT_EQ(proxy.received(), std::string("\x05\x01\x00", 3) + c.request + "ping");
    }
}

TEST(ProxySocks5Replies, OverlongCredentialsFailBeforeAnyByte)
{
    testing::ScriptedServer proxy({ScriptStep::read_some(), ScriptStep::close()});
    const auto outcome = run_socks5(proxy.port(), kIpv4Target, ProxyCredentials{std::string(256, 'u'), "p"});
    EXPECT_EQ(outcome.error, "SOCKS5 user name or password longer than 255 bytes");
    EXPECT_EQ(proxy.received(), "");
}

TEST(ProxySocks5Replies, MethodNoneChosenSendsNoCredentials)
{
    testing::ScriptedServer proxy({ScriptStep::read_exactly(4), ScriptStep::write(std::string("\x05\x00", 2)),
                                   ScriptStep::read_exactly(10), ScriptStep::write(reply(0) + "pong"),
                                   ScriptStep::read_exactly(4), ScriptStep::write("done"), ScriptStep::close()});
    const auto outcome = run_socks5(proxy.port(), kIpv4Target, ProxyCredentials{"user", "secret"});
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(proxy.received(), std::string("\x05\x02\x00\x02", 4) + kIpv4Request + "ping");
}

class ProxySocks5Peers : public testing::IsolatedTest
{
protected:
    std::string connect_through(const std::string& proxy_url, const std::string& username = {},
                                const std::string& password = {})
    {
        config::set_socks_settings(config::Socks5Server{proxy_url, username, password});
        return runtime::block_on([&]() -> asio::awaitable<std::string> {
            auto connection = co_await socket_client::proxy_aware_tcp_connect(echo_.address(), std::nullopt, 5000);
            if (!connection) {
                co_return connection.error().text;
            }
            co_return "echo:" + co_await testing::echo_frame(*connection, "ping");
        }());
    }

    testing::ScriptedServer echo_{testing::echo_script()};
};

TEST_F(ProxySocks5Peers, Microsocks)
{
    auto open = testing::start_microsocks(scratch());
    ASSERT_TRUE(open.failure.empty()) << open.failure;
    EXPECT_EQ(connect_through("socks5://127.0.0.1:" + std::to_string(open.port)), "echo:ping");
    EXPECT_EQ(connect_through("127.0.0.1:" + std::to_string(open.port)), "echo:ping");

    auto guarded = testing::start_microsocks(scratch(), testing::Credentials{"user", "se@cret"});
    ASSERT_TRUE(guarded.failure.empty()) << guarded.failure;
    const auto url = "socks5://127.0.0.1:" + std::to_string(guarded.port);
    EXPECT_EQ(connect_through("socks5://user:se%40cret@127.0.0.1:" + std::to_string(guarded.port)), "echo:ping");
    EXPECT_EQ(connect_through(url, "user", "se@cret"), "echo:ping");
    EXPECT_TRUE(connect_through(url, "user", "wrong").starts_with("Password auth failure, code: "));
    // Without credentials only "no authentication" is offered, which this proxy refuses.
    EXPECT_EQ(connect_through(url), "No acceptable auth methods");
    EXPECT_FALSE(logs.mentions("se@cret"));
}

TEST_F(ProxySocks5Peers, DanteChoosesNoAuthenticationAndGetsNoCredentials)
{
    auto dante = testing::start_dante(scratch());
    ASSERT_TRUE(dante.failure.empty()) << dante.failure;
    EXPECT_EQ(connect_through("socks5://127.0.0.1:" + std::to_string(dante.port), "user", "secret"), "echo:ping");
}

TEST_F(ProxySocks5Peers, PortlessTargetFailsAfterTheProxyIsResolvedBeforeAnyConnection)
{
    auto resolver = std::make_shared<testing::FakeResolver>();
    testing::ScriptedServer proxy({ScriptStep::read_some(), ScriptStep::close()});
    resolver->add("socks.test", {"127.0.0.1"});
    set_resolver(resolver);
    config::set_socks_settings(config::Socks5Server{"socks5://socks.test:" + std::to_string(proxy.port()), "", ""});
    const auto text = runtime::block_on([]() -> asio::awaitable<std::string> {
        auto connection = co_await socket_client::proxy_aware_tcp_connect("rs.example", std::nullopt, 5000);
        co_return connection ? "connected" : connection.error().text;
    }());
    EXPECT_EQ(text, "Target parse error: Target address is invalid: invalid address format");
    EXPECT_EQ(resolver->questions().size(), 1u);
    EXPECT_EQ(proxy.connections(), 0u);
}

} // namespace
} // namespace qel_common::proxy
