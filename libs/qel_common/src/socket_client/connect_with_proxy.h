#pragma once

// Opening a connection to a server address: WebRTC for "webrtc://" endpoints, a WebSocket when
// the WebSocket setting turns the address into a ws:// or wss:// URL, else TCP, direct or
// through the configured proxy.

#include "socket_client/proxy_aware_tcp_connect.h"

#include <boost/asio/awaitable.hpp>

#include <string>

namespace qel_common::socket_client {

boost::asio::awaitable<Result<stream::MessageStream>> connect_with_proxy_task(std::string endpoint,
                                                                              std::uint64_t timeout_ms);

} // namespace qel_common::socket_client
