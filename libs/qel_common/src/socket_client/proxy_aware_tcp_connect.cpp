#include "proxy_aware_tcp_connect.h"

#include "config/option_scopes.h"
#include "log.h"
#include "proxy/http_connect.h"
#include "proxy/https_proxy.h"
#include "proxy/proxy_tcp.h"
#include "proxy/proxy_url.h"
#include "proxy/resolver.h"
#include "proxy/socks5_client.h"
#include "runtime/error_kinds.h"
#include "runtime/timeout.h"
#include "socket_client/address_text.h"
#include "tcp/socket_byte_stream.h"
#include "tls/tls_choice.h"
#include "vpn_bypass/vpn_bypass.h"

#include <boost/asio/this_coro.hpp>

namespace qel_common::socket_client {

namespace asio = boost::asio;

namespace {

constexpr std::string_view kLogTarget = "qel_common::proxy";
// Streams to the rendezvous server send without a time-out of their own.
constexpr std::uint64_t kSendTimeoutMs = 0;

// A Tcp message stream over `transport`, reporting `local` as its address.
stream::MessageStream tcp_message_stream(std::unique_ptr<tcp::ByteStream> transport, tcp::SocketAddress local)
{
    tcp::TcpStream stream(std::move(transport), kSendTimeoutMs);
    stream.local_address = local;
    return stream::MessageStream(std::move(stream));
}

Result<stream::MessageStream> wrap(asio::ip::tcp::socket socket)
{
    boost::system::error_code ec;
    socket.set_option(asio::ip::tcp::no_delay(true), ec);
    const auto local = socket.local_endpoint(ec);
    if (ec) {
        return runtime::from_error_code(ec);
    }
    return tcp_message_stream(tcp::make_tcp_byte_stream(std::move(socket)), local);
}

asio::awaitable<Result<stream::MessageStream>>
connect_direct(const std::string& target, std::optional<asio::ip::tcp::endpoint> local, std::uint64_t timeout_ms)
{
    const auto host_port = split_host_port(target);
    if (!host_port || host_port->port > 65535) {
        co_return make_error(ErrorKind::InvalidInput, "invalid socket address");
    }
    const auto port = static_cast<std::uint16_t>(host_port->port);
    std::vector<asio::ip::tcp::endpoint> destinations;
    if (const auto ip = proxy::ip_literal(host_port->host)) {
        destinations.emplace_back(*ip, port);
    } else {
        auto resolved = co_await proxy::resolver()->resolve(host_port->host, port);
        if (!resolved) {
            co_return resolved.error();
        }
        destinations = std::move(*resolved);
    }
    for (const auto& destination : destinations) {
        auto connection = co_await connect_direct_timeout(destination, local, timeout_ms);
        if (connection) {
            co_return connection;
        }
    }
    co_return make_error(ErrorKind::Other, "Failed to connect to " + target);
}

template <class T>
asio::awaitable<Result<T>> as_error(asio::awaitable<proxy::ProxyResult<T>> op)
{
    auto result = co_await std::move(op);
    if (!result) {
        co_return result.error().to_error();
    }
    co_return std::move(*result);
}

asio::awaitable<Result<std::unique_ptr<tcp::ByteStream>>>
socks5_handshake(std::unique_ptr<tcp::ByteStream> stream, proxy::TargetAddress target,
                 std::optional<proxy::ProxyCredentials> credentials)
{
    auto done = co_await proxy::socks5_connect(*stream, target, credentials);
    if (!done) {
        co_return done.error();
    }
    co_return std::move(stream);
}

asio::awaitable<Result<std::unique_ptr<tcp::ByteStream>>> http_handshake(std::unique_ptr<tcp::ByteStream> stream,
                                                                         const proxy::ProxyDescriptor& descriptor,
                                                                         const proxy::TargetAddress& target)
{
    auto tunnel = co_await as_error(proxy::http_connect_exchange(std::move(stream), descriptor, target));
    if (!tunnel) {
        co_return tunnel.error();
    }
    co_return std::unique_ptr<tcp::ByteStream>(std::move(*tunnel));
}

asio::awaitable<Result<stream::MessageStream>> connect_through_proxy(const config::Socks5Server& settings,
                                                                     const std::string& target_text,
                                                                     std::optional<asio::ip::tcp::endpoint> local,
                                                                     std::uint64_t timeout_ms)
{
    auto descriptor = co_await as_error(proxy::parse_proxy_url(settings.proxy, timeout_ms));
    if (!descriptor) {
        co_return descriptor.error();
    }
    if (!settings.username.empty() && !settings.password.empty()) {
        proxy::set_proxy_auth(*descriptor, settings.username, settings.password);
    }
    log::trace(kLogTarget, "Connect to proxy server");
    auto proxy_address = co_await as_error(proxy::resolve_proxy_address(*descriptor));
    if (!proxy_address) {
        co_return proxy_address.error();
    }
    auto target = proxy::parse_target_address(target_text);
    if (!target) {
        co_return target.error().to_error();
    }
    const auto bind = proxy::local_bind_address(local, *proxy_address);
    auto socket = co_await proxy::connect_proxy_tcp(bind, *proxy_address, *descriptor);
    if (!socket) {
        co_return socket.error();
    }
    boost::system::error_code ec;
    const auto local_address = socket->local_endpoint(ec);
    if (ec) {
        co_return runtime::from_error_code(ec);
    }
    const std::string proxy_text = proxy::endpoint_text(*proxy_address);
    Result<std::unique_ptr<tcp::ByteStream>> transport = make_error(ErrorKind::Other, "");
    switch (descriptor->kind) {
    case proxy::ProxyKind::Http:
        log::trace(kLogTarget, "Connect to remote http proxy server: " + proxy_text);
        transport = co_await runtime::timeout_future(
            timeout_ms, http_handshake(tcp::make_tcp_byte_stream(std::move(*socket)), *descriptor, *target));
        break;
    case proxy::ProxyKind::Socks5:
        log::trace(kLogTarget, "Connect to remote socket5 proxy server: " + proxy_text);
        transport =
            co_await runtime::timeout_future(timeout_ms, socks5_handshake(tcp::make_tcp_byte_stream(std::move(*socket)),
                                                                          *target, descriptor->credentials));
        break;
    case proxy::ProxyKind::Https: {
        log::trace(kLogTarget, "Connect to remote https proxy server: " + proxy_text);
        const proxy::HttpsProxyRequest request{*descriptor, "https://" + proxy::proxy_address_text(*descriptor), bind,
                                               *proxy_address, *target};
        const auto recorded = tls::tls_type_for_url(request.url);
        const auto accept = tls::accept_invalid_cert_for_url(request.url);
        if (recorded == tls::TlsType::Plain) {
            co_return make_error(ErrorKind::Other, "Unreachable, TlsType::Plain in HTTPS proxy");
        }
        if (recorded == tls::TlsType::SystemTls) {
            // The system leg makes its own connection; the one opened above closes with this frame.
            transport = co_await proxy::https_proxy_connect(request, accept.value_or(false));
        } else {
            transport =
                co_await proxy::https_proxy_connect_with_fallback(request, std::move(*socket), recorded, accept);
        }
        break;
    }
    }
    if (!transport) {
        co_return transport.error();
    }
    // The carrying socket's address: after an HTTPS fallback, that of the newer connection.
    const auto carrying = (*transport)->local_address().value_or(local_address);
    co_return tcp_message_stream(std::move(*transport), carrying);
}

} // namespace

asio::awaitable<Result<stream::MessageStream>> connect_direct_timeout(asio::ip::tcp::endpoint destination,
                                                                      std::optional<asio::ip::tcp::endpoint> local,
                                                                      std::uint64_t timeout_ms)
{
    const auto bind = proxy::local_bind_address(local, destination);
    auto choice = co_await vpn_bypass::vpn_bypass_worker_run(destination);
    Error failure = make_error(ErrorKind::Other, "no attempt");
    for (int attempt = 1; attempt <= 2; ++attempt) {
        auto socket = proxy::bind_reuse_socket(co_await asio::this_coro::executor, bind);
        if (!socket) {
            co_return socket.error();
        }
        const bool pinned = choice.has_value();
        if (pinned) {
            vpn_bypass::pin_socket_to_interface(*choice, socket->native_handle(), bind);
        }
        auto connected = co_await proxy::connect_socket_with_deadline(std::move(*socket), destination,
                                                                      runtime::deadline_after(timeout_ms));
        if (connected) {
            co_return wrap(std::move(*connected));
        }
        failure = connected.error();
        // A failed pinned attempt drops its record; a new decision is only worth a probe when
        // another attempt follows.
        if (!pinned || !vpn_bypass::vpn_bypass_forget(destination) || attempt == 2) {
            break;
        }
        choice = co_await vpn_bypass::vpn_bypass_worker_run(destination);
    }
    co_return failure;
}

asio::awaitable<Result<stream::MessageStream>>
proxy_aware_tcp_connect(std::string target, std::optional<asio::ip::tcp::endpoint> local, std::uint64_t timeout_ms)
{
    const auto settings = config::socks_settings();
    if (!settings) {
        co_return co_await connect_direct(target, local, timeout_ms);
    }
    co_return co_await connect_through_proxy(*settings, target, local, timeout_ms);
}

} // namespace qel_common::socket_client
