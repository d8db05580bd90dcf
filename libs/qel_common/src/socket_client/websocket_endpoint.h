#pragma once

// The WebSocket URL of a server endpoint, when the "allow-websocket" option asks for WebSocket:
// "ws://" + address + ":" + port for an IP address, "ws://" or "wss://" + host + path for a host
// name. Anything it cannot take apart comes back unchanged and is connected over TCP.

#include <string>
#include <string_view>

namespace qel_common::socket_client {

std::string websocket_endpoint(std::string_view endpoint);

} // namespace qel_common::socket_client
