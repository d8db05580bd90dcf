/*
 * Runs the WebSocket client end to end against echo servers in separate processes and against
 * scripted servers that send exact bytes. Each test opens a URL through open_secure_tcp_channel,
 * uses the stream inside one runtime::block_on call and gets a single string back, so that data,
 * errors, time-outs and the end are compared as text. The fixture puts a fake resolver and two
 * fake TLS connectors in place first; the resolver's questions count the attempts, and the
 * connectors' calls show which stack was tried and whether it checked certificates. TLS choices
 * are kept per URL outside the fixture, so a test that repeats a URL must clear or expect the
 * recorded one.
 */
#include "websocket/websocket_connect.h"

#include "bytes_codec/frame_cipher.h"
#include "certificate_factory.h"
#include "config/option_scopes.h"
#include "fake_resolver.h"
#include "fake_tls_connector.h"
#include "isolated_test.h"
#include "log_capture.h"
#include "peer_process.h"
#include "peers.h"
#include "proxy/resolver.h"
#include "runtime/block_on.h"
#include "scoped_env.h"
#include "scripted_server.h"
#include "server_process.h"
#include "socket_client/connect_with_proxy.h"
#include "stream/message_stream.h"
#include "tls/tls_choice.h"
#include "tls/tls_connector.h"
#include "websocket/frame_format.h"
#include "websocket/websocket_transport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace qel_common::websocket {
namespace {

namespace asio = boost::asio;
using stream::MessageStream;
using testing::FakeTlsConnector;
using testing::ScriptStep;
using tls::TlsType;

// Bounds both the opening and a receive. Tests that want a time-out pass a much shorter one.
constexpr std::uint64_t kTimeoutMs = 5000;

std::span<const std::uint8_t> as_bytes(std::string_view text)
{
    // A view, not a copy: the text must outlive every use of the span, also across a co_await.
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The outcome of one receive as text: the frame, "<end>", "<timeout>" or "error: " + text.
std::string item_text(const std::optional<tcp::FrameItem>& item)
{
    // The item has three layers, peeled from the outside: no item is a time-out, an item without a
    // value is an error, and a value without a frame is the end of the stream.
    if (!item) {
        return "<timeout>";
    }
    if (!*item) {
        return "error: " + item->error().text;
    }
    if (!**item) {
        return "<end>";
    }
    // One dereference for each layer tested above. The size is passed on because a frame may hold
    // zero bytes.
    const auto& frame = ***item;
    return std::string(reinterpret_cast<const char*>(frame.data()), frame.size());
}

asio::awaitable<Result<void>> send_text(MessageStream& stream, std::string_view text)
{
    // std::get throws when the stream is not a WebSocket, so a URL that opened another kind of
    // stream cannot pass unnoticed.
    co_return co_await stream::websocket_stream_send(std::get<stream::WebSocketStream>(stream.kind), as_bytes(text));
}

asio::awaitable<std::string> receive(MessageStream& stream, std::uint64_t timeout_ms = kTimeoutMs)
{
    // The deadline is computed anew for each receive, so several receives in a row do not share
    // one allowance.
    co_return item_text(co_await stream::message_stream_receive_until(stream, runtime::deadline_after(timeout_ms)));
}

enum class Peer
{
    Python,
    Node,
};

// A WebSocket echo server of an independent implementation; wss when given a certificate.
class EchoPeer
{
public:
    // Never fails the test itself: whatever prevents the start goes into missing_, which each test
    // asserts to be empty before it uses the port.
    EchoPeer(Peer peer, const std::optional<std::pair<std::filesystem::path, std::filesystem::path>>& certificate)
    {
        const auto dir = testing::source_dir() / "libs/qel_common/testing/peers";
        std::vector<std::string> argv;
        if (peer == Peer::Python) {
            missing_ = testing::missing_program(testing::kDebianPython, "python3-websockets");
            argv = {std::string(testing::kDebianPython), (dir / "websocket_echo.py").string()};
        } else {
            if (testing::find_on_path("node").empty()) {
                missing_ = "node is missing: install the Debian packages nodejs and npm";
            } else if (!std::filesystem::exists(dir / "node_modules/ws/package.json")) {
                missing_ = "npm package ws is missing (scripts/install-deps)";
            }
            // When node is missing this holds an empty program name. That does no harm, as the
            // check of missing_ below returns before the process is started.
            argv = {testing::find_on_path("node"), (dir / "websocket_echo.js").string()};
        }
        if (!missing_.empty()) {
            return;
        }
        // The two extra arguments are the only difference between a wss and a ws peer.
        if (certificate) {
            argv.push_back(certificate->first.string());
            argv.push_back(certificate->second.string());
        }
        // The peer chooses its own port and reports it on its first output line, for example "port
        // 40123". Reading that line also waits until the peer has got that far, so no test needs a
        // sleep.
        process_ = std::make_unique<testing::PeerProcess>(argv, dir);
        const auto line = process_->read_line();
        std::istringstream fields(line.value_or(""));
        std::string word;
        fields >> word >> port_;
        // No line at all, another first word or a number that does not parse (which leaves port_
        // at 0) all count as a failed start, and the line is kept for the message.
        if (word != "port" || port_ == 0) {
            missing_ = "the echo peer did not start (is python3-websockets or npm ws missing?): " + line.value_or("");
        }
    }

    // Empty when the peer runs, else why not.
    const std::string& missing() const { return missing_; }
    // Zero unless the peer reported a port, so check missing() first.
    std::uint16_t port() const { return port_; }

private:
    std::string missing_;
    // Null when a program or package was missing. The process is held here, so an EchoPeer must
    // live as long as the connections made to it.
    std::unique_ptr<testing::PeerProcess> process_;
    std::uint16_t port_ = 0;
};

// The fixture of all tests here. The two aliases below only split the tests into two named groups:
// opening a connection, and using an open one.
class WebsocketTest : public testing::IsolatedTest
{
public:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        const auto ca = scratch() / "ca.crt";
        // The temporary ofstream closes at the end of this statement, so the file is complete
        // before a TLS stack can read it.
        std::ofstream(ca) << factory_.ca_certificate();
        // OpenSSL takes its default trust from SSL_CERT_FILE and SSL_CERT_DIR. The first names the
        // test's own CA and the second is given no value, so that trusted_ passes a check and
        // self_signed_ does not.
        trust_file_.emplace("SSL_CERT_FILE", ca.string());
        trust_dir_.emplace("SSL_CERT_DIR", std::nullopt);
        trusted_ = testing::CertificateFactory::write(scratch(), "trusted",
                                                      factory_.server({{"localhost", "ws.test"}, {"127.0.0.1"}}));
        // Carries the same names as the trusted certificate, so a check can only fail on the
        // missing trust and not on a wrong host name.
        self_signed_ = testing::CertificateFactory::write(
            scratch(), "self", testing::CertificateFactory::self_signed({{"localhost", "ws.test"}, {"127.0.0.1"}}));
        // Each fake is built around the real stack: unless a test scripts an outcome for a call, a
        // real handshake takes place, and the call is noted either way.
        portable_ = std::make_shared<FakeTlsConnector>(tls::portable_tls());
        system_ = std::make_shared<FakeTlsConnector>(tls::system_tls());
        tls::set_portable_tls(portable_);
        tls::set_system_tls(system_);
        resolver_ = std::make_shared<testing::FakeResolver>();
        // ws.test exists only in this resolver. URLs with that name reach the local peers and
        // leave one question per attempt.
        resolver_->add("ws.test", {"127.0.0.1"});
        proxy::set_resolver(resolver_);
    }
    void TearDown() override
    {
        // Ended by hand because members are destroyed only after TearDown: otherwise both
        // variables would outlast the base class's own clean-up.
        trust_file_.reset();
        trust_dir_.reset();
        IsolatedTest::TearDown();
    }

    // Attempts made so far: each one resolves the URL's host afresh.
    std::size_t attempts() const { return resolver_->questions().size(); }

    // Opens the URL and, on success, runs `use` on the stream, all on one runtime.
    template <class Use>
    std::string open(const std::string& url, Use use, std::uint64_t timeout_ms = kTimeoutMs)
    {
        // The coroutine uses its captures by reference. That holds because block_on runs it to the
        // end within this statement, while the closure and the arguments of open are still alive.
        return runtime::block_on([&]() -> asio::awaitable<std::string> {
            auto stream = co_await socket_client::open_secure_tcp_channel(url, timeout_ms);
            if (!stream) {
                co_return stream.error().text;
            }
            // The stream belongs to this coroutine and is gone when open returns, so `use` must
            // finish its work with it and return only text.
            co_return co_await use(*stream);
        }());
    }

    // Opens the URL and echoes "ping" through it: "ping" on success, else the error.
    std::string open_and_echo(const std::string& url)
    {
        // A failed send returns its own error text instead of going on to a receive, so the first
        // failure is what the test sees.
        return open(url, [](MessageStream& stream) -> asio::awaitable<std::string> {
            if (auto sent = co_await send_text(stream, "ping"); !sent) {
                co_return sent.error().text;
            }
            co_return co_await receive(stream);
        });
    }

    testing::CertificateFactory factory_;
    std::optional<testing::ScopedEnv> trust_file_;
    std::optional<testing::ScopedEnv> trust_dir_;
    std::pair<std::filesystem::path, std::filesystem::path> trusted_;
    std::pair<std::filesystem::path, std::filesystem::path> self_signed_;
    // Shared with the tls module, so that a test can still script outcomes and read the calls
    // after handing the connectors over.
    std::shared_ptr<FakeTlsConnector> portable_;
    std::shared_ptr<FakeTlsConnector> system_;
    std::shared_ptr<testing::FakeResolver> resolver_;
    testing::LogCapture logs_;
};

using WebsocketConnect = WebsocketTest;
using WebsocketTransport = WebsocketTest;

std::string url_of(bool secure, std::uint16_t port, std::string_view path = "/ws/id")
{
    return (secure ? "wss://ws.test:" : "ws://ws.test:") + std::to_string(port) + std::string(path);
}

TEST_F(WebsocketConnect, RequestHoldsOnlyTheStandardHeaders)
{
    // The stall keeps the server's side open after the upgrade, so the client's success does not
    // race with a close.
    testing::ScriptedServer server({ScriptStep::accept_websocket(), ScriptStep::stall()});
    const std::string url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/ws/relay?x=1";
    EXPECT_EQ(open(url, [](MessageStream&) -> asio::awaitable<std::string> { co_return "open"; }), "open");
    std::istringstream head(server.received(0));
    std::string line;
    std::getline(head, line);
    EXPECT_EQ(line, "GET /ws/relay?x=1 HTTP/1.1\r");
    std::map<std::string, std::string> headers;
    // getline removes only the line feed, so each line still ends in a carriage return and the
    // blank line that ends the head reads as "\r".
    while (std::getline(head, line) && line != "\r") {
        const auto colon = line.find(": ");
        ASSERT_NE(colon, std::string::npos) << line;
        // The 3 stands for the colon, the space and the trailing carriage return. For "Upgrade:
        // websocket\r" the size is 19 and the colon is at 7, which leaves 19 - 7 - 3 = 9
        // characters.
        headers[line.substr(0, colon)] = line.substr(colon + 2, line.size() - colon - 3);
    }
    // Must come before the lookups below, since operator[] adds an entry for a name that is
    // absent.
    ASSERT_EQ(headers.size(), 5u);
    EXPECT_EQ(headers["Host"], "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(headers["Upgrade"], "websocket");
    EXPECT_EQ(headers["Connection"], "Upgrade");
    EXPECT_EQ(headers["Sec-WebSocket-Version"], "13");
    // 16 random bytes in base64: 22 characters and "==".
    const auto& key = headers["Sec-WebSocket-Key"];
    EXPECT_EQ(key.size(), 24u);
    EXPECT_TRUE(key.ends_with("==")) << key;
}

TEST_F(WebsocketConnect, UrlGivingNoRequestFailsAtOnce)
{
    // In turn: no host at all, a port without a host, and an IPv6 literal whose bracket is never
    // closed.
    for (const char* url : {"ws://", "wss://:443/ws/id", "ws://[::1/ws"}) {
        SCOPED_TRACE(url);
        const auto error = open_and_echo(url);
        EXPECT_TRUE(error.starts_with("URL error: ")) << error;
    }
    // No question to the resolver means that the URL was refused before any attempt, and no
    // warning means that no fallback was tried for it.
    EXPECT_EQ(attempts(), 0u);
    EXPECT_TRUE(logs_.texts_at_least(log::Level::Warn).empty());
}

TEST_F(WebsocketConnect, ReachesIndependentPeersPlainAndTls)
{
    config::set_option("allow-insecure-tls-fallback", "Y");
    for (const Peer kind : {Peer::Python, Peer::Node}) {
        for (const bool secure : {false, true}) {
            SCOPED_TRACE(std::string(kind == Peer::Python ? "python3-websockets" : "npm ws") +
                         (secure ? " wss" : " ws"));
            // A choice recorded in an earlier round would cut the sequence to that one type if a
            // peer got the same port again.
            tls::clear_tls_choices();
            EchoPeer peer(kind, secure ? std::optional(trusted_) : std::nullopt);
            ASSERT_EQ(peer.missing(), "");
            // The resolver lives through all four rounds and its count keeps growing, so only the
            // difference belongs to this one.
            const auto before = attempts();
            const auto url = url_of(secure, peer.port());
            EXPECT_EQ(open_and_echo(url), "ping");
            EXPECT_EQ(attempts() - before, 1u);
            if (secure) {
                EXPECT_EQ(tls::tls_type_for_url(url), TlsType::PortableTls);
                // The first checking attempt succeeds, so the choice is recorded as checked even
                // though the insecure fallback is allowed.
                EXPECT_EQ(tls::accept_invalid_cert_for_url(url), false);
            } else {
                EXPECT_EQ(tls::tls_type_for_url(url), TlsType::Plain);
            }
        }
    }
}

TEST_F(WebsocketConnect, SelfSignedWithoutInsecureFallbackFailsAfterBothStacks)
{
    EchoPeer peer(Peer::Node, self_signed_);
    ASSERT_EQ(peer.missing(), "");
    const auto url = url_of(true, peer.port());
    const auto error = open_and_echo(url);
    EXPECT_TRUE(error.starts_with("WebSocket error: ")) << error;
    // One checking attempt per stack. The option for the insecure fallback is not set here, so the
    // certificate failure does not lead to unchecked attempts.
    EXPECT_EQ(attempts(), 2u);
    EXPECT_EQ(portable_->calls().size(), 1u);
    EXPECT_EQ(system_->calls().size(), 1u);
    EXPECT_EQ(tls::tls_type_for_url(url), std::nullopt);
    const auto lines = logs_.texts_at_least(log::Level::Error);
    ASSERT_EQ(lines.size(), 1u);
    // Only the last attempt's failure is logged as an error. The log line carries the same cause
    // as the returned text, with the "WebSocket error: " prefix cut off and the type and URL put
    // before it.
    EXPECT_EQ(lines[0], "WebSocket connection failed with tls_type SystemTls: " + url + ", " +
                            error.substr(std::string("WebSocket error: ").size()));
}

TEST_F(WebsocketConnect, SelfSignedWithInsecureFallbackConnectsUnchecked)
{
    config::set_option("allow-insecure-tls-fallback", "Y");
    EchoPeer peer(Peer::Python, self_signed_);
    ASSERT_EQ(peer.missing(), "");
    const auto url = url_of(true, peer.port());
    EXPECT_EQ(open_and_echo(url), "ping");
    // PortableTls checking, SystemTls checking, then PortableTls unchecked, which succeeds; the
    // unchecked SystemTls attempt is never reached.
    EXPECT_EQ(attempts(), 3u);
    EXPECT_EQ(tls::tls_type_for_url(url), TlsType::PortableTls);
    EXPECT_EQ(tls::accept_invalid_cert_for_url(url), true);
    const auto warnings = logs_.texts_at_least(log::Level::Warn);
    // Errors would be counted here too, so exactly three lines also shows that the failures on the
    // way to a success are not logged as errors.
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_TRUE(warnings[0].starts_with("WebSocket connection with PortableTls failed, trying SystemTls next: "))
        << warnings[0];
    EXPECT_TRUE(warnings[1].starts_with("WebSocket connection with SystemTls failed, trying PortableTls without "
                                        "certificate checks next: "))
        << warnings[1];
    EXPECT_EQ(warnings[2], "WebSocket connection to " + url + " accepts invalid certificates");
}

TEST_F(WebsocketConnect, RefusedPortNeverGoesUnchecked)
{
    config::set_option("allow-insecure-tls-fallback", "Y");
    // Nothing listens on this port, so both attempts fail at the TCP connect and never see a
    // certificate. Without a certificate failure the unchecked attempts are left out, although the
    // option allows them.
    const auto url = url_of(true, testing::free_port());
    const auto error = open_and_echo(url);
    EXPECT_TRUE(error.starts_with("WebSocket error: ")) << error;
    EXPECT_EQ(attempts(), 2u);
    EXPECT_EQ(tls::tls_type_for_url(url), std::nullopt);
}

TEST_F(WebsocketConnect, SilentServerEndsAfterOneTimeOut)
{
    config::set_option("allow-insecure-tls-fallback", "Y");
    // The TCP connect succeeds but the TLS handshake gets no answer, so only the time-out can end
    // the attempt.
    testing::ScriptedServer server({ScriptStep::stall()});
    const auto url = url_of(true, server.port());
    EXPECT_EQ(open(
                  url, [](MessageStream&) -> asio::awaitable<std::string> { co_return "open"; }, 300),
              "deadline has elapsed");
    // A time-out is final: falling back after it would make the caller wait the full time once for
    // every stack.
    EXPECT_EQ(attempts(), 1u);
}

TEST_F(WebsocketConnect, DeclinedUpgradeTexts)
{
    const std::pair<const char*, const char*> cases[] = {
        {"301 Moved Permanently",
         "WebSocket connection failed (HTTP error: 301 Moved Permanently). The server may not support WebSocket."},
        {"302 Found", "WebSocket connection failed (HTTP error: 302 Found). The server may not support WebSocket."},
        {"404 Not Found", "WebSocket error: HTTP error: 404 Not Found"},
    };
    for (const auto& [status, expected] : cases) {
        SCOPED_TRACE(status);
        // The answer waits for the whole request head. The Location header is there to show that a
        // redirect is reported and not followed.
        testing::ScriptedServer server({ScriptStep::read_until("\r\n\r\n"),
                                        ScriptStep::write(std::string("HTTP/1.1 ") + status +
                                                          "\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n"),
                                        ScriptStep::stall()});
        EXPECT_EQ(open_and_echo(url_of(false, server.port())), expected);
    }
}

TEST_F(WebsocketConnect, ScriptedConnectorOutcomes)
{
    EchoPeer peer(Peer::Python, trusted_);
    ASSERT_EQ(peer.missing(), "");
    const auto url = url_of(true, peer.port());
    {
        SCOPED_TRACE("SystemTls alone succeeds");
        // The number is the connector's own call count, which runs on through the whole test. That
        // is why the later parts script calls 2 and 3.
        portable_->script(1, FakeTlsConnector::Outcome::Other);
        EXPECT_EQ(open_and_echo(url), "ping");
        EXPECT_EQ(attempts(), 2u);
        EXPECT_EQ(tls::tls_type_for_url(url), TlsType::SystemTls);
    }
    // Without this the recorded SystemTls would be the only type tried in the next part.
    tls::clear_tls_choices();
    {
        SCOPED_TRACE("SystemTls cannot be made");
        portable_->script(2, FakeTlsConnector::Outcome::Other);
        system_->script(2, FakeTlsConnector::Outcome::Unavailable);
        logs_.clear();
        // A connector that cannot be made ends the connect with its own text, without the
        // "WebSocket error: " prefix and without an error in the log.
        EXPECT_EQ(open_and_echo(url), FakeTlsConnector::kUnavailable);
        // Two more than before: the host is resolved for the SystemTls attempt as well, even
        // though its connector then turns out to be unavailable.
        EXPECT_EQ(attempts(), 4u);
        EXPECT_EQ(logs_.texts_at_least(log::Level::Error).size(), 0u);
        EXPECT_EQ(tls::tls_type_for_url(url), std::nullopt);
    }
    {
        SCOPED_TRACE("a configuration failure is survived");
        // No clearing is needed before this part, as the failed connect above recorded nothing.
        // The third PortableTls call warns about its configuration and still connects, so the
        // total rises by one only.
        portable_->script(3, FakeTlsConnector::Outcome::BrokenConfiguration);
        logs_.clear();
        EXPECT_EQ(open_and_echo(url), "ping");
        EXPECT_EQ(attempts(), 5u);
        EXPECT_EQ(logs_.count(log::Level::Warn,
                              "Failed to get client config: " + std::string(FakeTlsConnector::kBrokenConfiguration)),
                  1u);
        EXPECT_EQ(tls::tls_type_for_url(url), TlsType::PortableTls);
    }
}

TEST_F(WebsocketConnect, RecordedTypeIsTriedOnce)
{
    config::set_option("allow-insecure-tls-fallback", "Y");
    EchoPeer peer(Peer::Python, self_signed_);
    ASSERT_EQ(peer.missing(), "");
    const auto url = url_of(true, peer.port());
    // Recorded with checks required. The self-signed certificate then fails the single attempt,
    // and neither the other stack nor an unchecked attempt follows, although the option is on.
    tls::record_tls_choice(url, TlsType::SystemTls, false);
    const auto error = open_and_echo(url);
    EXPECT_TRUE(error.starts_with("WebSocket error: ")) << error;
    EXPECT_EQ(attempts(), 1u);
    ASSERT_EQ(system_->calls().size(), 1u);
    EXPECT_FALSE(system_->calls()[0].unchecked);
    EXPECT_EQ(portable_->calls().size(), 0u);
    // Recorded as accepting invalid certificates: the one attempt goes unchecked.
    tls::record_tls_choice(url, TlsType::SystemTls, true);
    EXPECT_EQ(open_and_echo(url), "ping");
    ASSERT_EQ(system_->calls().size(), 2u);
    EXPECT_TRUE(system_->calls()[1].unchecked);
}

TEST_F(WebsocketConnect, StreamRecordsAddressesAndSendTimeOut)
{
    EchoPeer peer(Peer::Python, std::nullopt);
    ASSERT_EQ(peer.missing(), "");
    const auto url = "ws://127.0.0.1:" + std::to_string(peer.port());
    EXPECT_EQ(open(
                  url,
                  [&](MessageStream& stream) -> asio::awaitable<std::string> {
                      const auto& websocket = std::get<stream::WebSocketStream>(stream.kind);
                      // The time-out given for opening stays with the stream as its send time-out.
                      // 1234 is used nowhere else, so a default could not pass for it.
                      EXPECT_EQ(websocket.send_timeout_ms, 1234u);
                      EXPECT_EQ(stream.peer_address(),
                                tcp::SocketAddress(asio::ip::make_address("127.0.0.1"), peer.port()));
                      const auto local = stream.local_address();
                      EXPECT_TRUE(local && local->address().is_loopback() && local->port() != 0);
                      co_return "open";
                  },
                  1234),
              "open");
}

// --- the transport on an open connection

TEST_F(WebsocketTransport, EchoesPlainAndKeyed)
{
    for (const Peer kind : {Peer::Python, Peer::Node}) {
        EchoPeer peer(kind, std::nullopt);
        ASSERT_EQ(peer.missing(), "");
        EXPECT_EQ(open("ws://127.0.0.1:" + std::to_string(peer.port()),
                       [](MessageStream& stream) -> asio::awaitable<std::string> {
                           std::string outcome;
                           EXPECT_TRUE(co_await send_text(stream, "plain"));
                           outcome += co_await receive(stream);
                           std::array<std::uint8_t, bytes_codec::kSessionKeyBytes> key{};
                           key.fill(7);
                           // The key is installed on the open connection, so "plain" has gone out
                           // unsealed and everything after it is sealed.
                           stream::install_stream_key(stream, key);
                           // The peer only returns the sealed bytes, so the client opens what it
                           // sealed itself, with sending and receiving in step. The empty message
                           // adds just "|" to the outcome, hence "plain||sealed|x".
                           for (const std::string_view message : {"", "sealed", "x"}) {
                               EXPECT_TRUE(co_await send_text(stream, message));
                               outcome += "|" + co_await receive(stream);
                           }
                           co_return outcome;
                       }),
                  "plain||sealed|x");
    }
}

// Bytes that differ along a message, so that a mask applied at the wrong key phase shows.
std::string long_message(std::size_t bytes)
{
    std::string out(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) {
        // Neighbouring bytes differ by 7 or 8, so a shifted mask shows. i * 7 alone would repeat
        // every 256 bytes; the second term breaks that: byte 0 is 0, while byte 256 is 1792 + 1,
        // which is 1 modulo 256.
        out[i] = static_cast<char>(i * 7 + i / 251);
    }
    return out;
}

// 125 and 126 lie on either side of the 16-bit length form, 65535 and 65536 on either side of the
// 64-bit one. Buffer size less header size is the largest payload that fits beside a header of
// maximum size, one more byte does not, and the last size needs several buffers.
TEST_F(WebsocketTransport, LongMessagesRoundTripThroughIndependentPeers)
{
    // Both peers unmask what the client masked and fail the connection on an unmasked frame.
    // The sizes cross the header's length forms and the write buffer (the header shares it).
    const std::size_t sizes[] = {125,
                                 126,
                                 65535,
                                 65536,
                                 kWriteBufferBytes - kMaxHeaderBytes,
                                 kWriteBufferBytes - kMaxHeaderBytes + 1,
                                 3 * kWriteBufferBytes + 5};
    for (const Peer kind : {Peer::Python, Peer::Node}) {
        SCOPED_TRACE(kind == Peer::Python ? "python3-websockets" : "npm ws");
        EchoPeer peer(kind, std::nullopt);
        ASSERT_EQ(peer.missing(), "");
        EXPECT_EQ(open("ws://127.0.0.1:" + std::to_string(peer.port()),
                       [&sizes](MessageStream& stream) -> asio::awaitable<std::string> {
                           std::string wrong;
                           for (const std::size_t size : sizes) {
                               const std::string message = long_message(size);
                               EXPECT_TRUE(co_await send_text(stream, message));
                               const std::string echoed = co_await receive(stream);
                               if (echoed != message) {
                                   // Names the size and only the first 80 bytes of the echo, so
                                   // that a failure stays readable.
                                   wrong += std::to_string(size) + ": " + echoed.substr(0, 80) + " ";
                               }
                           }
                           co_return wrong;
                       }),
                  "");
    }
}

struct ClientFrame
{
    FrameHeader header;
    std::string payload; // unmasked
};

// The frames a client wrote, or none when the bytes are not whole frames.
std::optional<std::vector<ClientFrame>> client_frames(std::string_view text)
{
    std::vector<ClientFrame> frames;
    auto bytes = as_bytes(text);
    while (!bytes.empty()) {
        const auto header = read_frame_header(bytes);
        // Compares the payload length with what is left after the header. Adding the two lengths
        // instead could wrap around for a huge length field.
        if (!header || bytes.size() - header->header_bytes < header->payload_bytes) {
            return std::nullopt;
        }
        const auto payload = bytes.subspan(header->header_bytes, header->payload_bytes);
        ClientFrame frame{*header, std::string(payload.size(), '\0')};
        if (header->key) {
            // Masking is an exclusive or, so applying the same key again restores the text. The
            // phase is 0 because each frame's payload starts at the first byte of its key.
            mask_copy(payload, reinterpret_cast<std::uint8_t*>(frame.payload.data()), *header->key, 0);
        }
        frames.push_back(std::move(frame));
        bytes = bytes.subspan(header->header_bytes + header->payload_bytes);
    }
    return frames;
}

TEST_F(WebsocketTransport, PingDuringALongSendIsAnsweredBetweenFrames)
{
    // The server pings once a part of a frame of many write buffers has come (more than the
    // socket buffers hold, so the client is still writing it): Beast's pong must come whole after
    // that frame, never inside it.
    const std::string message = long_message(64 * kWriteBufferBytes + 3);
    // Counts the longest header form, so the message must stay longer than 65535 bytes for the sum
    // to be exact.
    const std::size_t frame_bytes = kMaxHeaderBytes + message.size();
    // Two header bytes, four bytes of mask key and the two bytes of "hi".
    const std::size_t pong_bytes = 2 + 4 + 2;
    // The second read takes exactly what remains of the data frame plus the pong, so "done" is
    // sent only when both have arrived in full. That literal is split because the "d" would
    // otherwise be read as part of the hex escape.
    testing::ScriptedServer server({ScriptStep::accept_websocket(), ScriptStep::read_exactly(kWriteBufferBytes),
                                    ScriptStep::write("\x89\x02hi"),
                                    ScriptStep::read_exactly(frame_bytes + pong_bytes - kWriteBufferBytes),
                                    ScriptStep::write("\x82\x04"
                                                      "done"),
                                    ScriptStep::stall()});
    EXPECT_EQ(open("ws://127.0.0.1:" + std::to_string(server.port()),
                   [&](MessageStream& stream) -> asio::awaitable<std::string> {
                       auto sent = co_await send_text(stream, message);
                       if (!sent) {
                           co_return sent.error().text;
                       }
                       // The server's answer once it has read the frame and the pong.
                       co_return co_await receive(stream);
                   }),
              "done");
    const auto got = server.received(0);
    const auto frames = client_frames(std::string_view(got).substr(got.find("\r\n\r\n") + 4));
    ASSERT_TRUE(frames);
    // Two whole frames and nothing left over: a pong written into the middle of the data frame
    // would spoil the payload or the framing.
    ASSERT_EQ(frames->size(), 2u);
    const ClientFrame& data = (*frames)[0];
    const ClientFrame& pong = (*frames)[1];
    // 0x8a is a final pong frame and 0x82 below a final binary one. The pong must repeat the
    // ping's payload.
    EXPECT_EQ(pong.header.first_byte, 0x8a);
    EXPECT_TRUE(pong.header.key);
    EXPECT_EQ(pong.payload, "hi");
    EXPECT_EQ(data.header.first_byte, 0x82);
    EXPECT_TRUE(data.header.key);
    // EXPECT_TRUE on the comparison keeps a mismatch from printing the whole message, which is
    // many write buffers long.
    EXPECT_TRUE(data.payload == message);
}

TEST_F(WebsocketTransport, KeyedEmptyMessageIsSixteenBytesWithCounterOne)
{
    // 22 bytes are 2 of header, 4 of mask key and 16 of payload.
    testing::ScriptedServer server({ScriptStep::accept_websocket(), ScriptStep::read_exactly(22), ScriptStep::stall()});
    std::array<std::uint8_t, bytes_codec::kSessionKeyBytes> key{};
    key.fill(9);
    EXPECT_EQ(open("ws://127.0.0.1:" + std::to_string(server.port()),
                   [&](MessageStream& stream) -> asio::awaitable<std::string> {
                       stream::install_stream_key(stream, key);
                       auto sent = co_await send_text(stream, "");
                       co_return sent ? "sent" : sent.error().text;
                   }),
              "sent");
    // A finished send only means that the bytes have left the client's hands; the server may not
    // have read them yet.
    ASSERT_TRUE(testing::wait_until([&] {
        const auto got = server.received(0);
        return got.size() >= got.find("\r\n\r\n") + 4 + 22;
    }));
    const auto got = server.received(0);
    const auto frame = got.substr(got.find("\r\n\r\n") + 4);
    ASSERT_EQ(frame.size(), 22u);
    EXPECT_EQ(static_cast<std::uint8_t>(frame[0]), 0x82);      // final binary frame
    EXPECT_EQ(static_cast<std::uint8_t>(frame[1]), 0x80 | 16); // masked, 16 bytes
    std::vector<std::uint8_t> payload(16);
    for (std::size_t i = 0; i < 16; ++i) {
        // The mask key is at bytes 2 to 5 and the payload starts at 6, with the key repeating
        // every four bytes. Payload byte 5, for example, is frame[11] ^ frame[3].
        payload[i] = static_cast<std::uint8_t>(frame[6 + i] ^ frame[2 + i % 4]);
    }
    bytes_codec::FrameCipher reader(key);
    auto sealed = bytes_codec::SharedBytes::copy_of(payload);
    const auto opened = bytes_codec::frame_decrypt(reader, sealed);
    ASSERT_TRUE(opened) << opened.error().text;
    // Opening works in place: the 16 sealed bytes shrink to the empty message. An empty message
    // still uses up one count, as the next check shows.
    EXPECT_EQ(sealed.size(), 0u);
    EXPECT_EQ(reader.receive_counter(), 1u);
}

// A server that answers the upgrade, sends `bytes` and then `after`.
std::string read_scripted(WebsocketTest& test, const std::string& bytes, ScriptStep after, int reads)
{
    testing::ScriptedServer server({ScriptStep::accept_websocket(), ScriptStep::write(bytes), std::move(after)});
    // All reads happen on one connection, and their outcomes are joined with "|", so the expected
    // text also fixes their order.
    return test.open("ws://127.0.0.1:" + std::to_string(server.port()),
                     [reads](MessageStream& stream) -> asio::awaitable<std::string> {
                         std::string outcome;
                         for (int i = 0; i < reads; ++i) {
                             // Later reads only show that nothing more comes.
                             outcome += (i ? "|" : "") + co_await receive(stream, i == 0 ? kTimeoutMs : 200);
                         }
                         co_return outcome;
                     });
}

TEST_F(WebsocketTransport, ServerFrames)
{
    using namespace std::string_literals;
    // The bytes are std::string values made with the s suffix because some hold a zero byte, at
    // which a plain C string would end. Some literals are split so that letters such as "abc" are
    // not taken as more hex digits.
    struct Case
    {
        const char* name;
        std::string bytes;
        ScriptStep after;
        std::string expected;
    };
    // An empty ping is answered but never delivered, and text frames arrive like binary ones. The
    // close frame carries 0x03e8, code 1000. In the masked frame 0x60 under the key 1, 2, 3 would
    // give "abc", but a server must not mask, so it is a protocol error. After an error the next
    // read is the end.
    const Case cases[] = {
        {"ping_then_binary",
         "\x89\x00\x82\x03"
         "abc"s,
         ScriptStep::stall(), "abc|<timeout>"},
        {"text_then_binary", "\x81\x02hi\x82\x01z"s, ScriptStep::stall(), "hi|z"},
        {"close_frame", "\x88\x02\x03\xe8"s, ScriptStep::read_some(), "<end>|<end>"},
        {"bare_tcp_end", ""s, ScriptStep::close(), "<end>|<end>"},
        {"masked_server_frame",
         "\x82\x83\x01\x02\x03\x04"
         "\x60\x60\x60"s,
         ScriptStep::stall(), "error: WebSocket protocol error: The WebSocket frame was masked|<end>"},
        {"opcode_3", "\x83\x00"s, ScriptStep::stall(),
         "error: WebSocket protocol error: The WebSocket frame contained an illegal opcode|<end>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_scripted(*this, c.bytes, c.after, 2), c.expected);
    }
}

TEST_F(WebsocketTransport, ReceiveCutByTimeOutKeepsTheLateMessage)
{
    // The server answers only once it got the client's 2-byte message (2 + 4 + 2 bytes).
    testing::ScriptedServer server({ScriptStep::accept_websocket(), ScriptStep::read_exactly(8),
                                    ScriptStep::write("\x82\x05late!"), ScriptStep::stall()});
    EXPECT_EQ(open("ws://127.0.0.1:" + std::to_string(server.port()),
                   [](MessageStream& stream) -> asio::awaitable<std::string> {
                       // The server is still waiting for the client's message, so this receive can
                       // only time out. Cutting it off must leave the connection and its read
                       // state usable for the next one.
                       std::string outcome = co_await receive(stream, 100);
                       EXPECT_TRUE(co_await send_text(stream, "go"));
                       outcome += "|" + co_await receive(stream);
                       co_return outcome;
                   }),
              "<timeout>|late!");
}

TEST_F(WebsocketTransport, SendCutByItsTimeOutFailsTheConnection)
{
    // The server stops reading after the upgrade, so the socket buffers fill up and a send must
    // sooner or later block.
    testing::ScriptedServer server({ScriptStep::accept_websocket(), ScriptStep::stall()});
    EXPECT_EQ(open(
                  "ws://127.0.0.1:" + std::to_string(server.port()),
                  [](MessageStream& stream) -> asio::awaitable<std::string> {
                      const std::string big(1 << 20, 'b');
                      std::string first_failure;
                      // How much the buffers take depends on the system, so 1 MiB messages are
                      // sent until one fails, with 256 as the limit to keep the test finite.
                      for (int i = 0; i < 256 && first_failure.empty(); ++i) {
                          if (auto sent = co_await send_text(stream, big); !sent) {
                              first_failure = sent.error().text;
                          }
                      }
                      // The cut send may have left part of a frame on the wire, and a new frame
                      // would be read as the rest of it. So even a small message is refused with
                      // the same text, and reading gives that error once and then the end.
                      auto again = co_await send_text(stream, "small");
                      // One co_await per statement: g++ 12 mishandles temporaries around several.
                      const std::string first_read = co_await receive(stream);
                      const std::string second_read = co_await receive(stream);
                      co_return first_failure + "|" + (again ? "sent" : again.error().text) + "|" + first_read + "|" +
                          second_read;
                  },
                  200),
              "deadline has elapsed|deadline has elapsed|error: WebSocket protocol error: deadline has elapsed|<end>");
}

} // namespace
} // namespace qel_common::websocket
