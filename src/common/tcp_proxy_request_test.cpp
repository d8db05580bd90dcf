/*
 * Runs the proxied POST against a scripted rendezvous server in a child process, which for the
 * relaying modes is given the port of a local HTTP server. The HTTP server is shared by the suite,
 * while each test starts its own peer through serve, which also points the options at it, and then
 * calls post. Tests that change an option do so after serve, since serve would overwrite it. The
 * deadline test swaps in a fake clock, so it needn't wait out the real 36 seconds.
 */
#include "tcp_proxy_request.h"

#include "clock.h"
#include "config/option_scopes.h"
#include "constants.h"
#include "fake_clock.h"
#include "https_peers.h"
#include "isolated_test.h"
#include "rendezvous/envelope_codec.h"
#include "rendezvous_proxy_peer.h"
#include "runtime/block_on.h"
#include "runtime_driver.h"

#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <unistd.h>

namespace libtarnwick::common {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qel_common::rendezvous::HeaderEntry;
using qel_common::runtime::block_on;
using qels_http::testing::ScriptedServer;
using testing::RendezvousProxyPeer;

class TcpProxyRequestTest : public qel_common::testing::IsolatedTest
{
protected:
    static void SetUpTestSuite()
    {
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        base_ = fs::temp_directory_path() / ("varno-tcp-proxy-" + std::to_string(getpid()));
        fs::create_directories(base_);
        http_ = new ScriptedServer(base_);
    }
    static void TearDownTestSuite()
    {
        // The server goes before the directory it was given.
        delete http_;
        http_ = nullptr;
        fs::remove_all(base_);
    }

    // Starts the scripted rendezvous server and points the options at it.
    RendezvousProxyPeer& serve(const std::string& mode, std::string argument = "", bool websocket = false)
    {
        // An empty argument means the HTTP server's port, except in the three modes that never
        // relay. A mode with its own argument, such as the error text of "proxy-error", passes it
        // explicitly.
        if (argument.empty() && mode != "proxy-close" && mode != "proxy-garbage" && mode != "proxy-silent") {
            argument = std::to_string(http_->port());
        }
        // On a second call in one test the new peer is started before the assignment destroys the
        // old one, so a reference from an earlier call is no longer valid.
        peer_ = std::make_unique<RendezvousProxyPeer>(mode, argument, websocket);
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(peer_->started()) << "the rendezvous server did not start: is node or npm tweetnacl/ws missing "
                                         "(scripts/install-deps)?";
        peer_->use();
        return *peer_;
    }

    static qel_common::Result<std::string> post(const std::string& url, const std::string& header = "")
    {
        return block_on(post_over_tcp_proxy(url, R"({"a":1})", header));
    }

    static inline fs::path base_;
    static inline ScriptedServer* http_ = nullptr;
    std::unique_ptr<RendezvousProxyPeer> peer_;
};

TEST_F(TcpProxyRequestTest, HeaderTable)
{
    using Entries = std::vector<HeaderEntry>;
    const HeaderEntry json{"Content-Type", "application/json", {}};
    struct Case
    {
        const char* header;
        Entries expected;
    };
    // The rows cover no header, a content type in two spellings, another header placed after the
    // default, and three lines without exactly one ": ", which leave the default alone.
    const Case cases[] = {
        {"", {json}},
        {"content-TYPE: text/plain", {{"content-TYPE", "text/plain", {}}}},
        {"Content-Type: application/x", {{"Content-Type", "application/x", {}}}},
        {"Authorization: Bearer t", {json, {"Authorization", "Bearer t", {}}}},
        {"A: b: c", {json}},
        {"NoSeparator", {json}},
        {"A:b", {json}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(proxy_request_headers(c.header), c.expected);
    }
}

TEST_F(TcpProxyRequestTest, EmptyKeyOptionIsTheBuiltInKey)
{
    // Must come before the option is set: it checks the fallback while "key" is still empty.
    EXPECT_EQ(rendezvous_server_key(), qel_common::BUILTIN_SERVER_KEY);
    qel_common::config::set_option("key", "abc=");
    EXPECT_EQ(rendezvous_server_key(), "abc=");
}

// Over TCP (with the key exchange) and over WebSocket (without): the request the server got and
// the body it carried back.
TEST_F(TcpProxyRequestTest, CarriesOneRequestAndItsAnswer)
{
    for (const bool websocket : {false, true}) {
        SCOPED_TRACE(websocket ? "WebSocket" : "TCP");
        auto& peer = serve("proxy", "", websocket);
        // The query scripts the HTTP server's answer, here status 200 and a body ending in a
        // two-byte UTF-8 character. The fragment is there to show that it isn't sent.
        auto body = post("http://api.example:21114/api/x?status=200&body=answer%C3%A9#frag", "X-Extra: 1");
        ASSERT_TRUE(body) << body.error().text;
        EXPECT_EQ(*body, "answer\xC3\xA9");
        const auto request = peer.next_request();
        EXPECT_EQ(request["method"], "POST");
        EXPECT_EQ(request["url"], "/api/x?status=200&body=answer%C3%A9");
        // The comparison depends on order, so it also checks that the default content type
        // precedes the extra header.
        EXPECT_EQ(request["headers"],
                  nlohmann::json::parse(R"([["Content-Type","application/json"],["X-Extra","1"]])"));
        EXPECT_EQ(request["body"], R"({"a":1})");
    }
}

TEST_F(TcpProxyRequestTest, UrlWithoutPathSendsTheRoot)
{
    auto& peer = serve("proxy");
    ASSERT_TRUE(post("http://api.example"));
    EXPECT_EQ(peer.next_request()["url"], "/");
}

TEST_F(TcpProxyRequestTest, StatusIsIgnoredAndInvalidUtf8Replaced)
{
    serve("proxy");
    // %FF becomes a byte that can't occur in UTF-8; the expected text has U+FFFD (EF BF BD) in its
    // place.
    auto body = post("http://api.example/x?status=500&body=bad%FFbyte");
    ASSERT_TRUE(body) << "a 500 without an error text is a success";
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // \xBD escape.
    EXPECT_EQ(*body, "bad\xEF\xBF\xBD"
                     "byte");
}

TEST_F(TcpProxyRequestTest, ErrorRows)
{
    struct Case
    {
        const char* mode;
        std::string argument;
        std::string url;
        std::string error;
    };
    // One row for each way to fail after the key exchange: an error text from the server, a
    // message of another kind, and a close without an answer. The last row fails earlier, in the
    // URL parser, so its peer gets no request.
    const Case cases[] = {
        {"proxy-error", "upstream down", "http://api.example/x", "TCP proxy error: upstream down"},
        {"proxy-other-first", "", "http://api.example/x?status=200", "Unexpected response from TCP proxy"},
        {"proxy-close", "", "http://api.example/x", "TCP proxy connection closed without response"},
        {"proxy", "", "not a url", "relative URL without a base"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        serve(c.mode, c.argument);
        auto result = post(c.url);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text, c.error);
    }
}

TEST_F(TcpProxyRequestTest, FrameThatIsNoEnvelopeFailsWithTheParserError)
{
    serve("proxy-garbage");
    auto result = post("http://api.example/x");
    ASSERT_FALSE(result);
    const std::uint8_t garbage[] = {0xff, 0xff, 0xff};
    // The expected text is taken from the parser itself, so the test holds when the parser's
    // wording changes and still proves that the error is passed on unaltered.
    const auto parsed = qel_common::rendezvous::rendezvous_message_parse(std::span<const std::uint8_t>(garbage));
    ASSERT_FALSE(parsed);
    EXPECT_EQ(result.error().text, parsed.error().text);
}

TEST_F(TcpProxyRequestTest, ConnectAndKeyExchangeErrorsAreTheirOwn)
{
    serve("proxy");
    // Replaces the key that serve stored with the built-in one, which the scripted server doesn't
    // sign with.
    qel_common::config::set_option("key", std::string(qel_common::BUILTIN_SERVER_KEY));
    auto wrong_key = post("http://api.example/x");
    ASSERT_FALSE(wrong_key);
    EXPECT_EQ(wrong_key.error().text, "Signature mismatch in key exchange");

    // The connect step comes before the key exchange, so the wrong key still set from above plays
    // no part in this error.
    qel_common::config::set_option("custom-rendezvous-server", "127.0.0.1:1");
    auto refused = post("http://api.example/x");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "Failed to connect to 127.0.0.1:1");
}

TEST_F(TcpProxyRequestTest, SilentServerEndsAtTheDeadline)
{
    auto clock = std::make_shared<qel_common::testing::FakeClock>();
    // The fake clock is installed before the request starts, so the deadline is counted from its
    // time.
    qel_common::set_clock(clock);
    auto& peer = serve("proxy-silent");
    qel_common::testing::RuntimeDriver driver;
    std::atomic<bool> received = false;
    // next_request blocks until the peer prints a line, while the request advances only as this
    // thread drives the runtime; waiting here for the line would leave both stuck.
    std::thread reader([&] {
        peer.next_request();
        // Setting the flag through the driver's io context gives the loop a handler to run, so
        // run_until gets to look at the flag again.
        boost::asio::post(driver.io, [&] { received = true; });
    });
    auto outcome = driver.spawn(post_over_tcp_proxy("http://api.example/x", "{}", ""));
    // Time moves only once the server has the request, so the timeout is shown to strike while
    // waiting for the answer and not during connect or key exchange.
    driver.run_until([&] { return received.load(); });
    reader.join();
    driver.settle();
    // 35,999 ms leaves the request pending; the 1 ms added below makes exactly 36,000 and must end
    // it.
    clock->advance(35999ms);
    driver.settle();
    EXPECT_FALSE(outcome->done());
    clock->advance(1ms);
    driver.run_until([&] { return outcome->done(); });
    // The first check is that the coroutine delivered a value at all, the second that this value
    // is an error.
    ASSERT_TRUE(outcome->value);
    ASSERT_FALSE(*outcome->value);
    EXPECT_EQ(outcome->value->error().text, kTcpProxyTimedOut);
}

} // namespace
} // namespace libtarnwick::common
