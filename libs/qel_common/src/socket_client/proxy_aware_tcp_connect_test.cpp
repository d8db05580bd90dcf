#include "proxy_aware_tcp_connect.h"

#include "config/option_scopes.h"
#include "fake_bypass.h"
#include "fake_resolver.h"
#include "isolated_test.h"
#include "proxy/resolver.h"
#include "proxy_peers.h"
#include "runtime/block_on.h"
#include "scripted_server.h"
#include "server_process.h"
#include "socket_client/connect_with_proxy.h"
#include "stream_echo.h"
#include "webrtc/seams.h"

#include <gtest/gtest.h>

namespace qel_common::socket_client {
namespace {

namespace asio = boost::asio;
using testing::ScriptStep;

class TcpConnect : public testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        resolver_ = std::make_shared<testing::FakeResolver>();
        proxy::set_resolver(resolver_);
        bypass_ = std::make_shared<testing::FakeBypass>();
        vpn_bypass::set_bypass_hook(bypass_);
    }

    struct Connected
    {
        std::string error; // empty on success
        std::string echoed;
        tcp::SocketAddress local;
        std::optional<tcp::SocketAddress> transport_local;
    };

    // Connects and, on success, echoes "ping", all on one runtime: a connection lives on the
    // runtime that made it.
    static Connected connect(const std::string& target, std::optional<tcp::SocketAddress> local = std::nullopt)
    {
        return runtime::block_on([&]() -> asio::awaitable<Connected> {
            auto connection = co_await proxy_aware_tcp_connect(target, local, 5000);
            co_return co_await echo(connection);
        }());
    }

    static asio::awaitable<Connected> echo(Result<stream::MessageStream>& connection)
    {
        if (!connection) {
            co_return Connected{connection.error().text, {}, {}, {}};
        }
        const auto local = connection->local_address();
        if (!local || !std::holds_alternative<tcp::TcpStream>(connection->kind)) {
            co_return Connected{"not a Tcp stream with an address", {}, {}, {}};
        }
        const auto& tcp = std::get<tcp::TcpStream>(connection->kind);
        if (tcp.cipher || tcp.send_timeout_ms != 0) {
            co_return Connected{"a fresh stream has no key and no send time-out", {}, {}, {}};
        }
        auto echoed = co_await testing::echo_frame(*connection, "ping");
        co_return Connected{{}, echoed, *local, testing::tcp_transport(*connection).local_address()};
    }

    std::shared_ptr<testing::FakeResolver> resolver_;
    std::shared_ptr<testing::FakeBypass> bypass_;
};

const vpn_bypass::BypassChoice kEthernet{"en0", {0xC0000201}, 4};

TEST_F(TcpConnect, SecondAddressAfterTheFirstRefuses)
{
    // Nothing listens on [::1] at the echo server's port, so the first address refuses.
    testing::ScriptedServer echo_server(testing::echo_script());
    resolver_->add("two.example", {"::1", "127.0.0.1"});
    const auto connection = connect("two.example:" + std::to_string(echo_server.port()));
    ASSERT_EQ(connection.error, "");
    EXPECT_EQ(connection.echoed, "ping");
    EXPECT_EQ(connection.local.address(), asio::ip::make_address("127.0.0.1"));
    EXPECT_EQ(connection.transport_local, connection.local);
}

TEST_F(TcpConnect, EveryAddressFailingNamesTheTargetAsGiven)
{
    const auto port = std::to_string(testing::free_port());
    resolver_->add("Two.Example", {"127.0.0.1", "::1"});
    struct Case
    {
        const char* name;
        std::string target;
        std::string error;
    };
    const Case cases[] = {
        {"name", "Two.Example:" + port, "Failed to connect to Two.Example:" + port},
        {"no_address", "nothing.example:" + port, "Failed to connect to nothing.example:" + port},
        {"ipv4_literal", "127.0.0.1:" + port, "Failed to connect to 127.0.0.1:" + port},
        {"ipv6_literal", "[::1]:" + port, "Failed to connect to [::1]:" + port},
        {"no_port", "two.example", "invalid socket address"},
        {"bare_ipv6", "::1", "invalid socket address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(connect(c.target).error, c.error);
    }
    resolver_->fail("broken.example", make_error(ErrorKind::Other, "Name or service not known"));
    EXPECT_EQ(connect("broken.example:1").error, "Name or service not known");
}

TEST_F(TcpConnect, BypassRetriesOnceAfterAForgottenRecord)
{
    const auto port = std::to_string(testing::free_port());
    struct Case
    {
        const char* name;
        std::vector<std::optional<vpn_bypass::BypassChoice>> decisions;
        std::vector<bool> forget_answers;
        std::vector<std::string> pins;
        int decisions_asked;
    };
    const Case cases[] = {
        {"forgotten_record_gives_one_more_attempt",
         {kEthernet, vpn_bypass::BypassChoice{"en1", {}, 5}},
         {true, true},
         {"en0", "en1"},
         2},
        {"new_decision_may_be_unpinned", {kEthernet, std::nullopt}, {true}, {"en0"}, 2},
        {"nothing_forgotten_no_retry", {kEthernet}, {false}, {"en0"}, 1},
        {"no_bypass_no_retry", {}, {}, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bypass_ = std::make_shared<testing::FakeBypass>();
        vpn_bypass::set_bypass_hook(bypass_);
        for (const auto& d : c.decisions) {
            bypass_->add_decision(d);
        }
        for (const bool f : c.forget_answers) {
            bypass_->add_forget_answer(f);
        }
        EXPECT_NE(connect("127.0.0.1:" + port).error, "");
        EXPECT_EQ(bypass_->pins(), c.pins);
        EXPECT_EQ(bypass_->decisions_asked(), c.decisions_asked);
    }
}

TEST_F(TcpConnect, PinnedConnectionSucceeds)
{
    testing::ScriptedServer echo_server(testing::echo_script());
    bypass_->add_decision(kEthernet);
    EXPECT_EQ(connect(echo_server.address()).echoed, "ping");
    EXPECT_EQ(bypass_->pins(), std::vector<std::string>{"en0"});
    EXPECT_EQ(bypass_->forgets_asked(), 0);
}

TEST_F(TcpConnect, WritingToAClosedPeerGivesAnErrorNotSigpipe)
{
    testing::ScriptedServer closing({ScriptStep::close()});
    const auto failed = runtime::block_on([&]() -> asio::awaitable<bool> {
        auto connection = co_await proxy_aware_tcp_connect(closing.address(), std::nullopt, 5000);
        if (!connection) {
            co_return false;
        }
        const std::vector<std::uint8_t> block(65536, 'x');
        for (int i = 0; i < 1000; ++i) {
            auto n = co_await testing::tcp_transport(*connection).write_some(block);
            if (!n) {
                co_return true;
            }
        }
        co_return false;
    }());
    EXPECT_TRUE(failed);
}

TEST_F(TcpConnect, LocalAddressIsBoundWhenGiven)
{
    testing::ScriptedServer echo_server(testing::echo_script());
    const asio::ip::tcp::endpoint local(asio::ip::make_address("127.0.0.1"), testing::free_port());
    const auto connection = connect(echo_server.address(), local);
    ASSERT_EQ(connection.error, "");
    EXPECT_EQ(connection.local, local);
}

TEST_F(TcpConnect, TransportDispatch)
{
    // The WebRTC road ends at its runtime here: no peer connection starts outside a namespace.
    webrtc::seams::set_io_runtime_unavailable(true);
    testing::ScriptedServer echo_server(testing::echo_script());
    struct Case
    {
        const char* name;
        std::string endpoint;
        std::string error; // empty: a TCP connection
    };
    const Case cases[] = {
        {"webrtc_endpoint", "webrtc://eyJ0eXBlIjoib2ZmZXIifQ==", "WebRTC I/O runtime unavailable"},
        {"webrtc_alone", "webrtc://", "WebRTC I/O runtime unavailable"},
        {"one_slash_is_tcp", "webrtc:/x", "invalid socket address"},
        {"tcp", echo_server.address(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto connection = runtime::block_on([&]() -> asio::awaitable<Connected> {
            auto opened = co_await connect_with_proxy_task(c.endpoint, 5000);
            co_return co_await echo(opened);
        }());
        EXPECT_EQ(connection.error, c.error);
        EXPECT_EQ(connection.echoed, c.error.empty() ? "ping" : "");
    }
}

class ProxyHttpPeers : public TcpConnect
{
protected:
    std::string tunnel(const std::string& proxy_url, const std::string& username = {}, const std::string& password = {})
    {
        config::set_socks_settings(config::Socks5Server{proxy_url, username, password});
        const auto connection = connect(echo_.address());
        return connection.error.empty() ? "echo:" + connection.echoed : connection.error;
    }

    testing::ScriptedServer echo_{testing::echo_script()};
};

TEST_F(ProxyHttpPeers, Tinyproxy)
{
    auto open = testing::start_tinyproxy(scratch(), "127.0.0.1");
    ASSERT_TRUE(open.failure.empty()) << open.failure;
    EXPECT_EQ(tunnel("http://127.0.0.1:" + std::to_string(open.port)), "echo:ping");

    auto guarded = testing::start_tinyproxy(scratch(), "127.0.0.1", testing::Credentials{"user", "s3cret"});
    ASSERT_TRUE(guarded.failure.empty()) << guarded.failure;
    const auto port = std::to_string(guarded.port);
    EXPECT_EQ(tunnel("http://127.0.0.1:" + port), "The HTTP code is not equal 200: 407");
    EXPECT_EQ(tunnel("http://user:s3cret@127.0.0.1:" + port), "echo:ping");
    // Settings credentials replace the URL's when both are given.
    EXPECT_EQ(tunnel("http://user:wrong@127.0.0.1:" + port, "user", "s3cret"), "echo:ping");
    EXPECT_EQ(tunnel("http://user:s3cret@127.0.0.1:" + port, "user", "wrong"), "The HTTP code is not equal 200: 401");
    // A user name without a password leaves the URL's credentials in place.
    EXPECT_EQ(tunnel("http://user:s3cret@127.0.0.1:" + port, "user", ""), "echo:ping");
    EXPECT_FALSE(logs.mentions("s3cret"));
}

TEST_F(ProxyHttpPeers, TinyproxyOnIpv6Loopback)
{
    auto peer = testing::start_tinyproxy(scratch(), "::1");
    ASSERT_TRUE(peer.failure.empty()) << peer.failure;
    EXPECT_EQ(tunnel("http://[::1]:" + std::to_string(peer.port)), "echo:ping");
}

TEST_F(ProxyHttpPeers, Squid)
{
    auto peer = testing::start_squid(scratch());
    ASSERT_TRUE(peer.failure.empty()) << peer.failure;
    EXPECT_EQ(tunnel("http://127.0.0.1:" + std::to_string(peer.port)), "echo:ping");
}

} // namespace
} // namespace qel_common::socket_client
