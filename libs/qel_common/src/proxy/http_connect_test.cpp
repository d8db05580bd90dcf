/*
 * Tests the CONNECT request text and the handling of proxy answers. The first test compares built
 * requests byte for byte, without a network. The second runs http_connect_exchange over a loopback
 * socket against a ScriptedServer that plays one list of steps per case. exchange() reduces each
 * run to an error or the first bytes read from the tunnel, and the test compares these and the
 * bytes the server received with the expected text.
 */
#include "http_connect.h"

#include "isolated_test.h"
#include "runtime/block_on.h"
#include "scripted_server.h"
#include "tcp/socket_byte_stream.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gtest/gtest.h>

namespace qel_common::proxy {
namespace {

namespace asio = boost::asio;
using testing::ScriptStep;

// Only the credentials affect the code under test here; the request is built from them and the
// target, so the proxy's own host and time-out never show up in the expected bytes.
ProxyDescriptor descriptor_with(std::optional<ProxyCredentials> credentials)
{
    ProxyDescriptor d;
    d.kind = ProxyKind::Http;
    d.host = "proxy.example";
    d.credentials = std::move(credentials);
    d.timeout_ms = 5000;
    return d;
}

TEST(ProxyHttpRequest, ExactBytes)
{
    namespace ip = asio::ip;
    struct Case
    {
        const char* name;
        TargetAddress target;
        std::optional<ProxyCredentials> credentials;
        std::string request;
    };
    // The cases fix the forms that are easy to break: brackets around an IPv6 host in both places,
    // "user:p@ss" encoded as one string, and the difference between no credentials (no header) and
    // two empty ones (":" encoded as "Og==").
    const Case cases[] = {
        {"ipv4", ip::tcp::endpoint(ip::make_address("192.0.2.7"), 21116), std::nullopt,
         "CONNECT 192.0.2.7:21116 HTTP/1.1\r\nHost: 192.0.2.7:21116\r\n\r\n"},
        {"ipv6", ip::tcp::endpoint(ip::make_address("2001:db8::7"), 21116), std::nullopt,
         "CONNECT [2001:db8::7]:21116 HTTP/1.1\r\nHost: [2001:db8::7]:21116\r\n\r\n"},
        {"domain", DomainTarget{"rs.example", 21116}, std::nullopt,
         "CONNECT rs.example:21116 HTTP/1.1\r\nHost: rs.example:21116\r\n\r\n"},
        {"with_credentials", DomainTarget{"rs.example", 443}, ProxyCredentials{"user", "p@ss"},
         "CONNECT rs.example:443 HTTP/1.1\r\nHost: rs.example:443\r\n"
         "Proxy-Authorization: Basic dXNlcjpwQHNz\r\n\r\n"},
        {"empty_credentials_still_sent", DomainTarget{"h", 1}, ProxyCredentials{"", ""},
         "CONNECT h:1 HTTP/1.1\r\nHost: h:1\r\nProxy-Authorization: Basic Og==\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [host, port] = target_host_port(c.target);
        EXPECT_EQ(http_connect_request(descriptor_with(c.credentials), host, port), c.request);
    }
}

// An empty error means the tunnel opened; only then can first_tunnel_bytes hold anything.
struct ExchangeOutcome
{
    std::optional<ProxyConnectError> error;
    std::string first_tunnel_bytes;
};

// Runs the exchange against a scripted proxy; on success writes "ping" and reads what comes back.
ExchangeOutcome exchange(const testing::ScriptedServer& proxy)
{
    // The coroutine reaches proxy through the lambda's captures, so the lambda object must outlive
    // it. Calling it inside the block_on expression keeps the temporary alive until block_on
    // returns.
    return runtime::block_on([&]() -> asio::awaitable<ExchangeOutcome> {
        asio::ip::tcp::socket socket(co_await asio::this_coro::executor);
        co_await socket.async_connect({asio::ip::make_address("127.0.0.1"), proxy.port()},
                                      asio::as_tuple(asio::use_awaitable));
        const TargetAddress target = DomainTarget{"rs.example", 21116};
        auto tunnel =
            co_await http_connect_exchange(tcp::make_tcp_byte_stream(std::move(socket)), descriptor_with({}), target);
        if (!tunnel) {
            co_return ExchangeOutcome{tunnel.error(), {}};
        }
        // A named string in the coroutine frame keeps the bytes valid while the write is
        // suspended.
        const std::string ping = "ping";
        (void)co_await (*tunnel)->write_some({reinterpret_cast<const std::uint8_t*>(ping.data()), ping.size()});
        std::string got;
        std::uint8_t buffer[64];
        // Nine bytes are "HELLO" plus the echoed "ping". They may come in separate reads, since
        // "HELLO" can already sit in the stream's buffer while the echo is still on its way, so
        // the loop collects until both are there or the stream ends.
        while (got.size() < 9) {
            auto n = co_await (*tunnel)->read_some(buffer);
            if (!n || *n == 0) {
                break;
            }
            got.append(reinterpret_cast<const char*>(buffer), *n);
        }
        co_return ExchangeOutcome{std::nullopt, got};
    }());
}

std::string head_of_length(std::size_t total)
{
    // "HTTP/1.1 200 OK\r\n" + "X: aaaa...\r\n" + "\r\n" adds up to `total` bytes.
    const std::string status = "HTTP/1.1 200 OK\r\n";
    // The status line takes 17 bytes, and the 2 and 5 together cover the 3 of "X: " and the 4 of
    // the two line ends. For 4096 that leaves 4072 filler bytes: 17 + 3 + 4072 + 4 = 4096. The
    // total must be at least 24, or the unsigned subtraction wraps.
    const std::size_t filler = total - status.size() - 2 - 5;
    return status + "X: " + std::string(filler, 'a') + "\r\n\r\n";
}

// Gives heads with an exact number of fields, so that 16 and 17 can mark both sides of the
// parser's limit.
std::string with_fields(int count)
{
    std::string head = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < count; ++i) {
        head += "X-" + std::to_string(i) + ": v\r\n";
    }
    return head + "\r\n";
}

TEST(ProxyHttpExchange, ScriptedProxyAnswers)
{
    struct Case
    {
        const char* name;
        std::vector<ScriptStep> script;
        std::string error; // empty: success, the tunnel then starts with "HELLO" and echoes
    };
    // The script reads up to the empty line before it answers, so the whole request has arrived by
    // then. Echoing afterwards keeps the connection open, so a case that fails with this script
    // fails because of the bytes sent and not because the data ended.
    const auto answer = [](std::string bytes) {
        return std::vector<ScriptStep>{ScriptStep::read_until("\r\n\r\n"), ScriptStep::write(std::move(bytes)),
                                       ScriptStep::echo()};
    };
    // For answers that should be refused: the proxy closes after writing, and the exchange must
    // still report the specific error found in the head rather than the end of the data.
    const auto answer_and_close = [](std::string bytes) {
        return std::vector<ScriptStep>{ScriptStep::read_until("\r\n\r\n"), ScriptStep::write(std::move(bytes)),
                                       ScriptStep::close()};
    };
    // The length cases sit on both sides of 4096. In the case without an LF, the first line uses
    // 17 bytes, so the second read may take 4097 - 17 = 4080 and stops there with the connection
    // still open. The later cases pair one malformed part of the head with its own error text; the
    // one that is not UTF-8 fails on its line, before the parser sees the head.
    const Case cases[] = {
        {"ok_with_tunnel_bytes_in_one_segment", answer("HTTP/1.1 200 Connection established\r\n\r\nHELLO"), ""},
        {"head_of_exactly_4096", answer(head_of_length(4096) + "HELLO"), ""},
        {"sixteen_fields", answer(with_fields(16) + "HELLO"), ""},
        {"proxy_auth_required", answer_and_close("HTTP/1.1 407 Proxy Authentication Required\r\n\r\n"),
         "The HTTP code is not equal 200: 407"},
        {"http_1_0_407", answer_and_close("HTTP/1.0 407 Proxy Authentication Required\r\n\r\n"),
         "The HTTP code is not equal 200: 407"},
        {"eof_after_status_line", answer_and_close("HTTP/1.1 200 OK\r\n"), "The end of file is reached"},
        {"eof_at_once", {ScriptStep::read_until("\r\n\r\n"), ScriptStep::close()}, "The end of file is reached"},
        {"head_of_4097", answer_and_close(head_of_length(4097)),
         "The maximum response header length is exceeded: 4097"},
        {"line_without_lf_stops_at_4097", answer("HTTP/1.1 200 OK\r\nX: " + std::string(5000, 'a')),
         "The maximum response header length is exceeded: 4097"},
        {"seventeen_fields", answer_and_close(with_fields(17)), "HTTP parse error: too many headers"},
        {"bad_version", answer_and_close("HTTP/2.0 200 OK\r\n\r\n"), "HTTP parse error: invalid HTTP version"},
        {"bad_status", answer_and_close("HTTP/1.1 2x0 OK\r\n\r\n"), "HTTP parse error: invalid response status"},
        {"bad_header_name", answer_and_close("HTTP/1.1 200 OK\r\nA B: c\r\n\r\n"),
         "HTTP parse error: invalid header name"},
        {"bad_header_value", answer_and_close("HTTP/1.1 200 OK\r\nA: \x7f\r\n\r\n"),
         "HTTP parse error: invalid header value"},
        {"bad_new_line", answer_and_close("HTTP/1.1 200 OK\r\r\n\r\n"), "HTTP parse error: invalid new line"},
        {"no_status", answer_and_close("\r\n\r\n"), "No HTTP code was found in the response"},
        {"not_utf8", answer_and_close("HTTP/1.1 200 OK\r\nX: \xff\r\n\r\n"),
         "IO Error: stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScriptedServer proxy(c.script);
        const auto outcome = exchange(proxy);
        if (c.error.empty()) {
            // GoogleTest evaluates the streamed text only when the assertion fails, so the empty
            // optional is not dereferenced on success.
            ASSERT_FALSE(outcome.error.has_value()) << outcome.error->text();
            EXPECT_EQ(outcome.first_tunnel_bytes, "HELLOping");
        } else {
            ASSERT_TRUE(outcome.error.has_value());
            EXPECT_EQ(outcome.error->text(), c.error);
        }
        // This also checks what is sent after the answer: "ping" once the tunnel is open, and
        // nothing beyond the request when the exchange fails.
        EXPECT_EQ(proxy.received(), "CONNECT rs.example:21116 HTTP/1.1\r\nHost: rs.example:21116\r\n\r\n" +
                                        std::string(c.error.empty() ? "ping" : ""));
    }
}

} // namespace
} // namespace qel_common::proxy
