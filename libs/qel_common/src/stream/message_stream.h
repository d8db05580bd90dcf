#pragma once

// The connection over which rendezvous messages travel: one envelope per frame, over a framed
// TCP stream, a WebSocket or a WebRTC data channel. One task uses a stream at a time.

#include "rendezvous/envelope.h"
#include "stream/slots.h"
#include "tcp/tcp_stream.h"

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

namespace qel_common::stream {

class MessageStream
{
public:
    using Kind = std::variant<tcp::TcpStream, WebSocketStream, WebRtcStream>;

    explicit MessageStream(tcp::TcpStream tcp)
        : kind(std::move(tcp))
    {}
    explicit MessageStream(WebSocketStream websocket)
        : kind(std::move(websocket))
    {}
    explicit MessageStream(WebRtcStream webrtc)
        : kind(std::move(webrtc))
    {}

    // The connection's own address; none for WebRtc.
    std::optional<tcp::SocketAddress> local_address() const;
    // The server's address as the opener recorded it: WebSocket only.
    std::optional<tcp::SocketAddress> peer_address() const;

    Kind kind;
};

// The receive timeout of next_rendezvous_message when the caller gives none.
inline constexpr std::uint64_t kDefaultReceiveTimeoutMs = 18000;

// Encodes the envelope and hands it to the kind's sender: one envelope, one frame.
boost::asio::awaitable<Result<void>> message_stream_send(MessageStream& stream,
                                                         const rendezvous::RendezvousEnvelope& envelope);

// The WebSocket kind's sender: sealed when keyed, then one binary message within the send time-out.
boost::asio::awaitable<Result<void>> websocket_stream_send(WebSocketStream& stream,
                                                           std::span<const std::uint8_t> message);
boost::asio::awaitable<Result<void>> websocket_send_timed(WebSocketStream& stream, std::span<const std::uint8_t> bytes);

// The WebSocket kind's read: a binary message, deciphered when keyed; a text message as it is
// (dropped when keyed); the end; or "WebSocket protocol error: " + the failure, then the end.
boost::asio::awaitable<tcp::FrameItem> websocket_stream_read(WebSocketStream& stream);

// The kind's read without a time-out: a frame, an error, or the end.
boost::asio::awaitable<tcp::FrameItem> message_stream_receive(MessageStream& stream);
// The same, or nothing (outer) when `deadline` passes first.
boost::asio::awaitable<std::optional<tcp::FrameItem>> message_stream_receive_until(MessageStream& stream,
                                                                                   runtime::Deadline deadline);
// The kind's read within `timeout_ms`, the deadline fixed now; a time-out gives the end.
boost::asio::awaitable<tcp::FrameItem> message_stream_receive_timed(MessageStream& stream, std::uint64_t timeout_ms);

// The next envelope that is not a key offer (at most two frames read, each within the time-out),
// or nothing on a time-out, the end, an error, a parse failure or a second key offer.
boost::asio::awaitable<std::optional<rendezvous::RendezvousEnvelope>>
next_rendezvous_message(MessageStream& stream, std::optional<std::uint64_t> timeout_ms = std::nullopt);

// Tcp and WebSocket: the key becomes the stream's cipher (an old key is wiped first), both
// counters at 0. WebRtc: only `secured` is set.
void install_stream_key(MessageStream& stream, std::span<const std::uint8_t, bytes_codec::kSessionKeyBytes> key);

} // namespace qel_common::stream
