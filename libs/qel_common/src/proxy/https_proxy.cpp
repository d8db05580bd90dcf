/*
 * Opens a tunnel through a proxy that is itself reached over TLS: a TCP connection, a TLS
 * handshake on it, then the CONNECT exchange inside the encrypted stream. run_attempt does this
 * once for one stack and certificate policy and records the pair when it works. The fallback entry
 * walks a list of attempts and uses the flags of each AttemptFailure to go on, add an unchecked
 * attempt or stop. The other entry makes a single system-stack attempt.
 */
#include "https_proxy.h"

#include "config/option_scopes.h"
#include "log.h"
#include "proxy/http_connect.h"
#include "proxy/proxy_tcp.h"
#include "runtime/timeout.h"
#include "tls/tls_connector.h"

#include <boost/asio/this_coro.hpp>

#include <vector>

namespace qel_common::proxy {

namespace asio = boost::asio;

namespace {

constexpr std::string_view kLogTarget = "qel_common::proxy";

struct Attempt
{
    tls::TlsType stack;
    bool unchecked;
};

// The error is what the caller gets back, while debug goes only into the final log line; the two
// flags steer the fallback loop.
struct AttemptFailure
{
    Error error;
    std::string debug;
    bool certificate = false;
    // A passed deadline or a failed new connection ends the chain.
    bool ends_chain = false;
};

AttemptFailure from_proxy_error(const ProxyConnectError& e, bool certificate = false)
{
    return AttemptFailure{e.to_error(), e.debug(), certificate, false};
}

AttemptFailure from_error(Error e, bool ends_chain)
{
    std::string debug = "Error { kind: " + std::string(to_string(e.kind)) + ", text: \"" + e.text + "\" }";
    return AttemptFailure{std::move(e), std::move(debug), false, ends_chain};
}

asio::awaitable<Result<std::unique_ptr<tcp::ByteStream>, AttemptFailure>>
handshake_and_connect(const HttpsProxyRequest& request, asio::ip::tcp::socket socket, Attempt attempt)
{
    const std::string server_name = proxy_host_name(request.descriptor);
    const bool portable = attempt.stack == tls::TlsType::PortableTls;
    // An invalid name fails only this attempt, so in a two-stack chain the system stack still gets
    // its turn.
    if (portable && !tls::is_valid_server_name(server_name)) {
        co_return from_proxy_error(ProxyConnectError::resolution_failed("invalid dns name"));
    }
    auto connector = portable ? tls::portable_tls() : tls::system_tls();
    auto stream = co_await connector->handshake(std::move(socket), server_name, attempt.unchecked);
    if (!stream) {
        const auto& failure = stream.error();
        co_return from_proxy_error(portable ? ProxyConnectError::io_error(failure.error)
                                            : ProxyConnectError::native_tls(failure.error),
                                   failure.certificate());
    }
    auto tunnel = co_await http_connect_exchange(std::move(*stream), request.descriptor, request.target);
    // A proxy's refusal, such as status 407, does not end the chain either: the next attempt
    // repeats the request on a new connection.
    if (!tunnel) {
        co_return from_proxy_error(tunnel.error());
    }
    co_return std::unique_ptr<tcp::ByteStream>(std::move(*tunnel));
}

// One attempt on its own connection (or the one passed in) within its own deadline.
asio::awaitable<Result<std::unique_ptr<tcp::ByteStream>, AttemptFailure>>
run_attempt(const HttpsProxyRequest& request, std::optional<asio::ip::tcp::socket>& opened, Attempt attempt)
{
    if (attempt.unchecked) {
        log::warn(kLogTarget, "Connecting to the HTTPS proxy " + request.url + " without checking its certificate");
    }
    // The first attempt takes the connection already made; every later one makes its own.
    std::optional<asio::ip::tcp::socket> socket = std::move(opened);
    // Moving from an optional leaves it engaged; without the reset, the next attempt would take
    // the moved-from socket instead of connecting.
    opened.reset();
    if (!socket) {
        auto fresh = co_await connect_proxy_tcp(request.local, request.proxy, request.descriptor);
        if (!fresh) {
            co_return from_error(fresh.error(), true);
        }
        socket.emplace(std::move(*fresh));
    }
    // The clock starts once the TCP connection exists and covers the handshake and the CONNECT
    // exchange. Each attempt gets the full time-out, so at 5000 ms three attempts may spend up to
    // 15 seconds here.
    const auto deadline = runtime::deadline_after(request.descriptor.timeout_ms);
    auto outcome =
        co_await runtime::race_deadline(deadline, handshake_and_connect(request, std::move(*socket), attempt));
    // The outer result tells whether the deadline passed, the inner one whether the attempt
    // worked.
    if (!outcome) {
        co_return from_error(runtime::deadline_elapsed(), true);
    }
    if (*outcome) {
        tls::record_tls_choice(request.url, attempt.stack, attempt.unchecked);
    }
    co_return std::move(*outcome);
}

std::string attempt_name(Attempt attempt)
{
    return std::string(tls::to_string(attempt.stack)) + (attempt.unchecked ? " without certificate checks" : "");
}

} // namespace

asio::awaitable<Result<std::unique_ptr<tcp::ByteStream>>> https_proxy_connect(const HttpsProxyRequest& request,
                                                                              bool accept_invalid)
{
    // An empty optional makes run_attempt open its own connection.
    std::optional<asio::ip::tcp::socket> none;
    auto result = co_await run_attempt(request, none, Attempt{tls::TlsType::SystemTls, accept_invalid});
    if (!result) {
        co_return std::move(result.error().error);
    }
    co_return std::move(*result);
}

asio::awaitable<Result<std::unique_ptr<tcp::ByteStream>>>
https_proxy_connect_with_fallback(const HttpsProxyRequest& request, std::optional<asio::ip::tcp::socket> opened,
                                  std::optional<tls::TlsType> recorded, std::optional<bool> accept_invalid)
{
    const bool fallback_allowed = config::get_option("allow-insecure-tls-fallback") == "Y";
    std::vector<Attempt> attempts;
    if (recorded) {
        // A recorded choice gets one attempt and no fallback. Its stored flag counts only while
        // the option is "Y"; otherwise the certificate is checked even if the flag is true.
        attempts.push_back({*recorded, fallback_allowed && accept_invalid.value_or(false)});
    } else {
        attempts = {{tls::TlsType::PortableTls, false}, {tls::TlsType::SystemTls, false}};
    }
    // The unchecked attempt comes last and only when a checking one failed on the certificate.
    const bool unchecked_last = !recorded && fallback_allowed;
    bool certificate_failed = false;
    AttemptFailure last;
    // The bound is tested inside because the list can grow. With the option on and a certificate
    // failure, i == 2 adds the third attempt; if that fails too, i == 3 finds three entries and
    // stops.
    for (std::size_t i = 0;; ++i) {
        if (i == attempts.size()) {
            if (!unchecked_last || !certificate_failed || attempts.size() == 3) {
                break;
            }
            attempts.push_back({tls::TlsType::PortableTls, true});
        }
        if (i > 0) {
            log::warn(kLogTarget, "Connecting to the HTTPS proxy " + request.url + " failed with " +
                                      attempt_name(attempts[i - 1]) + ", trying " + attempt_name(attempts[i]));
        }
        auto result = co_await run_attempt(request, opened, attempts[i]);
        if (result) {
            co_return std::move(*result);
        }
        last = std::move(result.error());
        // The flag stays set, so a certificate failure in the portable stack still counts when the
        // system stack then fails for another reason.
        certificate_failed = certificate_failed || last.certificate;
        if (last.ends_chain) {
            break;
        }
    }
    // Only the last attempt's failure is logged as the error and returned; earlier ones appear
    // just as warnings naming the stacks.
    log::error(kLogTarget, "Failed to connect to the HTTPS proxy server " + request.url + ": " + last.debug);
    co_return std::move(last.error);
}

} // namespace qel_common::proxy
