/*
 * Carries one HTTP request to the rendezvous server over a new connection and hands back the
 * server's single answer. post_over_tcp_proxy builds the header list and calls tcp_proxy_request,
 * which parses the URL and then races exchange against the deadline. exchange runs its steps in
 * strict order and returns at the first that fails, so an error names the step that caused it. No
 * connection or key is kept between calls: server and key are read from the options for each
 * request.
 */
#include "tcp_proxy_request.h"

#include "config/option_scopes.h"
#include "config/rendezvous_server.h"
#include "constants.h"
#include "key_exchange/secure_tcp_handshake.h"
#include "log.h"
#include "rendezvous/envelope_codec.h"
#include "runtime/timeout.h"
#include "socket_client/address_text.h"
#include "socket_client/connect_with_proxy.h"
#include "stream/message_stream.h"
#include "url/url.h"
#include "utf8.h"

#include <algorithm>
#include <cctype>

namespace libtarnwick::common {
namespace {

namespace asio = boost::asio;
namespace rendezvous = qel_common::rendezvous;
using qel_common::ErrorKind;
using qel_common::make_error;
using qel_common::Result;
using rendezvous::HeaderEntry;
using rendezvous::TcpProxyResponse;
constexpr std::string_view kTarget = "libtarnwick::common";

// The sizes are compared first because std::equal walks b for as many characters as a has. The
// casts keep bytes above 0x7F from reaching std::tolower as negative values, which is undefined.
bool equals_ignoring_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Connect, key exchange, send, one answer; the caller bounds it with the deadline.
asio::awaitable<Result<TcpProxyResponse>> exchange(std::string server, rendezvous::TcpProxyRequest request)
{
    // The connect step gets 18,000 ms of its own, half of the 36,000 ms that bound the whole
    // exchange.
    auto stream = co_await qel_common::socket_client::connect_with_proxy_task(server, kTcpProxyConnectTimeoutMs);
    if (!stream) {
        co_return stream.error();
    }
    // The request may go out only after this step, since it carries the caller's headers and body.
    if (auto secured = co_await qel_common::key_exchange::secure_tcp_handshake(*stream, rendezvous_server_key(), false);
        !secured) {
        co_return secured.error();
    }
    const auto envelope = rendezvous::RendezvousEnvelope::with<rendezvous::kTcpProxyRequestArm>(std::move(request));
    if (auto sent = co_await qel_common::stream::message_stream_send(*stream, envelope); !sent) {
        co_return sent.error();
    }
    // Two layers come back: the outer one holds a read error, the inner one is empty when the peer
    // closed the stream before sending a frame.
    auto item = co_await qel_common::stream::message_stream_receive(*stream);
    if (!item) {
        co_return make_error(item.error().kind, "TCP proxy read error: " + item.error().text);
    }
    if (!*item) {
        co_return make_error(ErrorKind::UnexpectedEof, "TCP proxy connection closed without response");
    }
    auto message = rendezvous::rendezvous_message_parse(std::move(**item));
    if (!message) {
        co_return message.error();
    }
    // Just one frame is read. A valid message of another kind ends the exchange with an error
    // instead of being skipped while waiting for the response.
    if (auto* response = message->get_if<rendezvous::kTcpProxyResponseArm>()) {
        co_return std::move(*response);
    }
    co_return make_error(ErrorKind::InvalidData, "Unexpected response from TCP proxy");
}

} // namespace

std::vector<HeaderEntry> proxy_request_headers(std::string_view header)
{
    std::optional<HeaderEntry> parsed;
    if (!header.empty()) {
        const auto first = header.find(": ");
        // The second search starts behind the first separator. For "A: b: c" the first is at 1 and
        // the search from 3 finds another at 4, so the line is rejected. A rejected line is
        // dropped without an error and the request goes out with the default header alone.
        if (first != std::string_view::npos && header.find(": ", first + 2) == std::string_view::npos) {
            parsed = HeaderEntry{std::string(header.substr(0, first)), std::string(header.substr(first + 2)), {}};
        }
    }
    // A caller's content type replaces the default, so the request never carries two. Its name
    // keeps the caller's spelling.
    if (parsed && equals_ignoring_case(parsed->name, "content-type")) {
        return {std::move(*parsed)};
    }
    std::vector<HeaderEntry> headers{{"Content-Type", "application/json", {}}};
    if (parsed) {
        headers.push_back(std::move(*parsed));
    }
    return headers;
}

std::string rendezvous_server_key()
{
    // An option set to empty text counts as not set.
    auto key = qel_common::config::get_option("key");
    return key.empty() ? std::string(qel_common::BUILTIN_SERVER_KEY) : key;
}

asio::awaitable<Result<TcpProxyResponse>> tcp_proxy_request(std::string method, std::string url,
                                                            std::vector<HeaderEntry> headers, std::string body)
{
    const auto server =
        qel_common::socket_client::host_with_default_port(qel_common::config::rendezvous_server_choice());
    // A bad URL is refused here, before any connection is opened.
    const auto parsed = qel_common::url::parse(url);
    if (!parsed) {
        co_return make_error(ErrorKind::InvalidInput, std::string(qel_common::url::to_string(parsed.error())));
    }
    auto target = parsed->path_text();
    if (parsed->query) {
        target += "?" + *parsed->query;
    }
    // Logged before the request is built, because method and target are moved from there.
    qel_common::log::debug(kTarget, "Sending " + method + " " + target + " via TCP proxy to " + server);
    rendezvous::TcpProxyRequest request{std::move(method),
                                        std::move(target),
                                        std::move(headers),
                                        qel_common::bytes_codec::Bytes(body.begin(), body.end()),
                                        {}};
    // The outer layer of the outcome is empty when the deadline came first; the inner one is the
    // result of exchange, with its own error or response.
    auto outcome = co_await qel_common::runtime::race_deadline(qel_common::runtime::deadline_after(kTcpProxyDeadlineMs),
                                                               exchange(server, std::move(request)));
    if (!outcome) {
        co_return make_error(ErrorKind::TimedOut, std::string(kTcpProxyTimedOut));
    }
    co_return std::move(*outcome);
}

// The parameters are taken by value so that they live in the coroutine's frame across its
// suspensions; the view given to proxy_request_headers points into that frame.
asio::awaitable<Result<std::string>> post_over_tcp_proxy(std::string url, std::string body, std::string header)
{
    auto response = co_await tcp_proxy_request("POST", std::move(url), proxy_request_headers(header), std::move(body));
    if (!response) {
        co_return response.error();
    }
    // Only the error text decides failure here. A response with status 500 and no error text
    // yields its body as a success.
    if (!response->error.empty()) {
        co_return make_error(ErrorKind::Other, "TCP proxy error: " + response->error);
    }
    const auto& bytes = response->body;
    co_return qel_common::utf8::to_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace libtarnwick::common
