#include "connect_with_proxy.h"

#include "socket_client/websocket_endpoint.h"
#include "tls/tls_choice.h"
#include "webrtc/setup.h"
#include "websocket/websocket_connect.h"

namespace qel_common::socket_client {

namespace asio = boost::asio;

asio::awaitable<Result<stream::MessageStream>> open_secure_tcp_channel(std::string url, std::uint64_t timeout_ms)
{
    const auto recorded = tls::tls_type_for_url(url);
    const auto accept_invalid = tls::accept_invalid_cert_for_url(url);
    auto connection = co_await websocket::websocket_connect(
        url, timeout_ms, recorded.value_or(tls::TlsType::PortableTls), accept_invalid, recorded.has_value());
    if (!connection) {
        co_return connection.error();
    }
    stream::WebSocketStream websocket;
    websocket.transport = std::move(connection->transport);
    websocket.peer_address = connection->peer_address;
    websocket.send_timeout_ms = timeout_ms;
    co_return stream::MessageStream(std::move(websocket));
}

asio::awaitable<Result<stream::MessageStream>> connect_with_proxy_task(std::string endpoint, std::uint64_t timeout_ms)
{
    if (endpoint.starts_with("webrtc://")) {
        co_return co_await webrtc::open_webrtc_stream(std::move(endpoint), timeout_ms, false);
    }
    std::string url = websocket_endpoint(endpoint);
    if (url.starts_with("ws://") || url.starts_with("wss://")) {
        co_return co_await open_secure_tcp_channel(std::move(url), timeout_ms);
    }
    co_return co_await proxy_aware_tcp_connect(std::move(endpoint), std::nullopt, timeout_ms);
}

} // namespace qel_common::socket_client
