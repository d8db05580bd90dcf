#pragma once

// Opening a connection to a server address: WebRTC for "webrtc://" endpoints, a WebSocket when
// the WebSocket setting turns the address into a ws:// or wss:// URL, else TCP, direct or
// through the configured proxy.

#include "socket_client/proxy_aware_tcp_connect.h"
#include "stream/message_stream.h"

#include <boost/asio/awaitable.hpp>

#include <string>

namespace qel_common::socket_client {

// A WebSocket message stream to a "ws://" or "wss://" URL: the TLS stack and the accept-invalid
// choice recorded for the URL (PortableTls when none), its peer address, `timeout_ms` as its send
// time-out, no key.
boost::asio::awaitable<Result<stream::MessageStream>> open_secure_tcp_channel(std::string url,
                                                                              std::uint64_t timeout_ms);

boost::asio::awaitable<Result<stream::MessageStream>> connect_with_proxy_task(std::string endpoint,
                                                                              std::uint64_t timeout_ms);

} // namespace qel_common::socket_client
