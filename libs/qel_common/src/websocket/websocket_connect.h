#pragma once

// Opening a WebSocket connection to a "ws://" or "wss://" URL, each attempt on a fresh TCP
// connection within the full time-out, falling back from one TLS stack to the next:
//
//   ws://                              Plain
//   wss://, nothing recorded           PortableTls checking; SystemTls checking; then, only when
//                                      accept_invalid is none (the insecure fallback allowed)
//                                      and a checking attempt failed on the certificate,
//                                      PortableTls and SystemTls unchecked
//   wss://, type recorded              that type once, unchecked when accept_invalid is true
//
// The first time-out ends the connect ("deadline has elapsed"), as do a connector that cannot be
// made and a URL that gives no request. Only a success is recorded (record_tls_choice). No proxy
// is used: the connection goes straight to the URL's host.

#include "result.h"
#include "stream/slots.h"
#include "tls/tls_choice.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace qel_common::websocket {

struct WebSocketConnection
{
    std::unique_ptr<stream::WebSocketTransport> transport;
    // The remote address of the TCP socket, read right after its connect.
    tcp::SocketAddress peer_address;
};

boost::asio::awaitable<Result<WebSocketConnection>> websocket_connect(std::string_view url, std::uint64_t timeout_ms,
                                                                      tls::TlsType tls_type,
                                                                      std::optional<bool> accept_invalid,
                                                                      bool tls_type_known);

} // namespace qel_common::websocket
