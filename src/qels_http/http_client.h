#pragma once

// The daemon's HTTP clients on libcurl: the proxy only from the program's settings (never the
// environment), connections bound to the VPN-bypass interface, the TLS choice as a trust store,
// bounded time-outs and redirects. A client is built per request or trial and then dropped.

#include "config/config2.h"
#include "http_types.h"
#include "tls/tls_choice.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace libtarnwick::qels_http {

using qel_common::tls::TlsType;

// Connect and total time-outs in milliseconds; 0 means none.
struct HttpTimeouts
{
    std::int64_t connect_ms = 0;
    std::int64_t total_ms = 0;
};

// Async clients: 18 s to connect, 60 s in all. Blocking clients: 30 s in all. Injectable for
// tests; the process-state reset restores them.
HttpTimeouts async_client_timeouts();
HttpTimeouts blocking_client_timeouts();
void set_client_timeouts(HttpTimeouts async, HttpTimeouts blocking);

// What a client applies to each of its transfers.
struct ClientSettings
{
    TlsType tls = TlsType::Plain;
    bool accept_invalid = false;
    std::optional<std::string> interface;
    // The library's defaults for TLS, no binding (a build that failed without a proxy).
    bool library_defaults = false;
    std::optional<std::string> proxy_url;
    std::string proxy_username;
    std::string proxy_password;
    // Set for every handle: the trust store of the TLS choice.
    std::string system_ca_file;
    std::string portable_pem;
    HttpTimeouts timeouts;
    // A configured proxy that could not be applied: every request fails with this text rather
    // than going out direct.
    std::optional<std::string> failure;
};

class HttpClient
{
public:
    HttpClient() = default;
    explicit HttpClient(ClientSettings settings)
        : settings_(std::move(settings))
    {}
    // On the caller's executor; the runtime thread never blocks. Cancelling the awaiting
    // coroutine ends the transfer at once.
    boost::asio::awaitable<HttpResult> send(HttpRequest request) const;
    const ClientSettings& settings() const { return settings_; }

private:
    ClientSettings settings_;
};

class BlockingHttpClient
{
public:
    BlockingHttpClient() = default;
    explicit BlockingHttpClient(ClientSettings settings)
        : settings_(std::move(settings))
    {}
    HttpResult send(HttpRequest request) const;
    const ClientSettings& settings() const { return settings_; }

private:
    ClientSettings settings_;
};

boost::asio::awaitable<HttpClient> build_http_client(TlsType tls, bool accept_invalid,
                                                     std::optional<std::string> interface);
BlockingHttpClient build_blocking_http_client(TlsType tls, bool accept_invalid, std::optional<std::string> interface);

// The URL whose host keys the TLS choice: the proxy's when a ws:// or http:// request goes
// through a proxy whose URL begins with "https://", else the request URL.
std::string url_for_tls(const std::string& url, const std::optional<qel_common::config::Socks5Server>& proxy);

} // namespace libtarnwick::qels_http
