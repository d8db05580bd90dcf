/*
 * Opens a client WebSocket connection from a URL. The URL is turned into a Request and a list of
 * attempts, which run one after another until one succeeds; an attempt is a TCP connect, a TLS
 * handshake for wss, and the WebSocket upgrade. A failed attempt comes back as an AttemptFailure
 * whose flags tell the loop whether to stop, go on, or add attempts without certificate checks.
 * Each attempt gets a deadline of its own, and missing it ends the whole connect.
 */
#include "websocket/websocket_connect.h"

#include "log.h"
#include "proxy/resolver.h"
#include "runtime/error_kinds.h"
#include "runtime/timeout.h"
#include "tcp/socket_byte_stream.h"
#include "tls/tls_connector.h"
#include "url/url.h"
#include "websocket/websocket_transport.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <vector>

namespace qel_common::websocket {

namespace asio = boost::asio;
using tls::TlsType;

namespace {

constexpr std::string_view kLogTarget = "qel_common::websocket";

struct Attempt
{
    TlsType type;
    // Handed to the TLS handshake, which a plain attempt does not have.
    bool unchecked;
};

// What the URL asks for: where to connect and the request line's parts.
struct Request
{
    bool secure = false;
    std::string host; // as resolved and as the TLS server name (IPv6 without brackets)
    std::uint16_t port = 0;
    std::string host_header; // the authority without user information
    std::string target;      // path and query
};

// Works on the text alone, so a bad URL is refused as InvalidInput before any network use.
Result<Request> request_of(std::string_view url)
{
    auto parsed = url::parse(url);
    if (!parsed) {
        return make_error(ErrorKind::InvalidInput, "URL error: " + std::string(url::to_string(parsed.error())));
    }
    if (parsed->scheme != "ws" && parsed->scheme != "wss") {
        return make_error(ErrorKind::InvalidInput, "URL error: unsupported scheme " + parsed->scheme);
    }
    if (!parsed->host || parsed->host->kind == url::Host::Kind::Empty) {
        return make_error(ErrorKind::InvalidInput, "URL error: empty host");
    }
    Request request;
    request.secure = parsed->scheme == "wss";
    const auto& host = *parsed->host;
    request.host = host.kind == url::Host::Kind::Ipv6 ? url::serialize_ipv6(host.ipv6) : host.serialize();
    // The default port is used for connecting only; the Host header names a port just when the
    // parsed URL has one.
    request.port = parsed->port.value_or(request.secure ? 443 : 80);
    request.host_header = host.serialize() + (parsed->port ? ":" + std::to_string(*parsed->port) : "");
    request.target = parsed->path_text();
    // The request line needs a path even when only a query is given: an empty path with the query
    // `a=1` becomes `/?a=1`.
    if (request.target.empty()) {
        request.target = "/";
    }
    // Tests that a query is present, not that it has text, so an empty one still adds its `?`.
    if (parsed->query) {
        request.target += "?" + *parsed->query;
    }
    return request;
}

struct AttemptFailure
{
    std::string text;
    // The attempt ends the whole connect (time-out, connector that cannot be made).
    bool final = false;
    // Set by a TLS handshake that failed over the certificate; it is what can open the way to
    // unchecked attempts.
    bool certificate = false;
    // Changes only the wording of the final error, not which attempts follow.
    bool redirect = false;
};

// Tries the addresses in the order given and returns the first socket that connects. When none
// does, the error of the last address tried is returned.
asio::awaitable<Result<asio::ip::tcp::socket>> connect_tcp(const Request& request)
{
    std::vector<asio::ip::tcp::endpoint> destinations;
    if (const auto ip = proxy::ip_literal(request.host)) {
        destinations.emplace_back(*ip, request.port);
    } else {
        auto resolved = co_await proxy::resolver()->resolve(request.host, request.port);
        if (!resolved) {
            co_return resolved.error();
        }
        destinations = std::move(*resolved);
    }
    // This text is returned only if the resolver succeeds with an empty list; otherwise a failed
    // connect replaces it.
    Error last = make_error(ErrorKind::Other, "failed to lookup address information: no address");
    const auto executor = co_await asio::this_coro::executor;
    for (const auto& destination : destinations) {
        // A new socket for each address; a failed one is closed when its turn of the loop ends.
        asio::ip::tcp::socket socket(executor);
        auto [ec] = co_await socket.async_connect(destination, asio::as_tuple(asio::use_awaitable));
        if (!ec) {
            co_return std::move(socket);
        }
        last = runtime::from_error_code(ec);
    }
    co_return last;
}

// Holds `request` by reference across its waits, so the caller must keep it alive until the
// attempt ends.
asio::awaitable<Result<WebSocketConnection, AttemptFailure>> run_attempt(const Request& request, Attempt attempt)
{
    auto socket = co_await connect_tcp(request);
    if (!socket) {
        co_return AttemptFailure{socket.error().text};
    }
    boost::system::error_code ec;
    socket->set_option(asio::ip::tcp::no_delay(true), ec);
    // Read now because the socket is moved into the stream below. The call sets `ec` afresh, so a
    // failure to set no_delay is passed over, while a missing peer address ends the whole connect.
    const auto peer = socket->remote_endpoint(ec);
    if (ec) {
        co_return AttemptFailure{runtime::from_error_code(ec).text, true};
    }
    std::unique_ptr<tcp::ByteStream> stream;
    if (attempt.type == TlsType::Plain) {
        stream = tcp::make_tcp_byte_stream(std::move(*socket));
    } else {
        auto connector = attempt.type == TlsType::PortableTls ? tls::portable_tls() : tls::system_tls();
        auto secured = co_await connector->handshake(std::move(*socket), request.host, attempt.unchecked);
        if (!secured) {
            const auto& failure = secured.error();
            co_return AttemptFailure{failure.error.text, failure.kind == tls::HandshakeError::Kind::Unavailable,
                                     failure.certificate()};
        }
        stream = std::move(*secured);
    }
    auto transport = co_await websocket_client_handshake(std::move(stream), request.host_header, request.target);
    if (!transport) {
        // Not final: a failed upgrade still lets the next attempt run.
        co_return AttemptFailure{transport.error().text, false, false, transport.error().redirect};
    }
    co_return WebSocketConnection{std::move(*transport), peer};
}

std::string attempt_name(Attempt attempt)
{
    return std::string(tls::to_string(attempt.type)) + (attempt.unchecked ? " without certificate checks" : "");
}

} // namespace

asio::awaitable<Result<WebSocketConnection>> websocket_connect(std::string_view url, std::uint64_t timeout_ms,
                                                               TlsType tls_type, std::optional<bool> accept_invalid,
                                                               bool tls_type_known)
{
    const auto request = request_of(url);
    if (!request) {
        co_return request.error();
    }
    std::vector<Attempt> attempts;
    if (!request->secure) {
        attempts.push_back({TlsType::Plain, false});
    } else if (tls_type_known) {
        // A known type gives exactly one attempt, with no fallback to the other connector.
        attempts.push_back({tls_type, accept_invalid.value_or(false)});
    } else {
        attempts.push_back({TlsType::PortableTls, false});
        attempts.push_back({TlsType::SystemTls, false});
    }
    // Unchecked attempts follow only a certificate failure, and only when nothing was decided.
    const bool may_go_unchecked = request->secure && !tls_type_known && !accept_invalid.has_value();
    bool certificate_failed = false;
    AttemptFailure last;
    // The list can grow inside the loop, so its size is read again on each turn.
    for (std::size_t i = 0; i < attempts.size(); ++i) {
        // A copy, because push_back below may move the elements while `attempt` is still in use.
        const Attempt attempt = attempts[i];
        auto outcome =
            co_await runtime::race_deadline(runtime::deadline_after(timeout_ms), run_attempt(*request, attempt));
        // Two results are nested here: the outer one is empty when the deadline won, the inner one
        // holds the connection or the attempt's failure.
        if (!outcome) {
            co_return runtime::deadline_elapsed();
        }
        if (*outcome) {
            tls::record_tls_choice(url, attempt.type, attempt.unchecked);
            if (attempt.unchecked) {
                log::warn(kLogTarget, "WebSocket connection to " + std::string(url) + " accepts invalid certificates");
            }
            co_return std::move(**outcome);
        }
        last = std::move(outcome->error());
        if (last.final) {
            co_return make_error(ErrorKind::Other, last.text);
        }
        // Kept over all attempts: if PortableTls fails on the certificate and SystemTls for
        // another reason, the unchecked attempts still follow.
        certificate_failed = certificate_failed || last.certificate;
        // The list grows once at most. With nothing decided, i = 1 is the last checked attempt and
        // two more are added; at i = 3 `unchecked` is set, which stops further growth.
        if (i + 1 == attempts.size() && may_go_unchecked && certificate_failed && !attempt.unchecked) {
            attempts.push_back({TlsType::PortableTls, true});
            attempts.push_back({TlsType::SystemTls, true});
        }
        if (i + 1 < attempts.size()) {
            log::warn(kLogTarget, "WebSocket connection with " + attempt_name(attempt) + " failed, trying " +
                                      attempt_name(attempts[i + 1]) + " next: " + last.text);
        }
    }
    // Reached only after every attempt has failed, so the last in the list is the one `last`
    // describes. The list has at least one entry in each case above.
    const Attempt final_attempt = attempts.back();
    log::error(kLogTarget, "WebSocket connection failed with tls_type " +
                               std::string(tls::to_string(final_attempt.type)) + ": " + std::string(url) + ", " +
                               last.text);
    if (last.redirect) {
        co_return make_error(ErrorKind::Other,
                             "WebSocket connection failed (" + last.text + "). The server may not support WebSocket.");
    }
    co_return make_error(ErrorKind::Other, "WebSocket error: " + last.text);
}

} // namespace qel_common::websocket
