#pragma once

// The WebSocket kind's transport: Beast's client over a ByteStreamAdapter. One read loop per
// connection reads one message at a time into a one-message slot that read_message() waits on,
// so a read cut by the caller's time-out only stops waiting and the message is there for the
// next call. Sends run beside the loop. A send cut by its deadline leaves the connection failed:
// a half-written frame cannot be resumed.

#include "stream/slots.h"
#include "tcp/byte_stream.h"

#include <boost/asio/any_io_executor.hpp>

#include <memory>

namespace qel_common::websocket {

// The settings every connection gets: Nagle off, no permessage-deflate, Beast's default limits.
// A message goes as one frame, written from a buffer of up to this many bytes at a time (a sealed
// 64 KiB message in one write).
inline constexpr std::size_t kWriteBufferBytes = 128 * 1024;

// Runs the client's opening handshake over `stream` (connected, TLS already done for wss) and
// hands out the transport, or the error: "HTTP error: " + status + " " + reason when the server
// declined the upgrade (`redirect` set for a 3xx), else Beast's or the transport's text.
struct HandshakeFailure
{
    std::string text;
    bool redirect = false;
};

boost::asio::awaitable<Result<std::unique_ptr<stream::WebSocketTransport>, HandshakeFailure>>
websocket_client_handshake(std::unique_ptr<tcp::ByteStream> stream, std::string host, std::string target);

} // namespace qel_common::websocket
