#pragma once

// The WebSocket and WebRtc kinds of a message stream, as slots: each holds the transport
// interface its transport fills (websocket/ for the WebSocket kind; WebRTC comes later); tests
// fill them with fakes.

#include "bytes_codec/frame_cipher.h"
#include "runtime/deadline.h"
#include "tcp/framed_transport.h"

#include <memory>
#include <optional>

namespace qel_common::stream {

struct WebSocketMessage
{
    enum class Kind
    {
        Binary,
        Text,
        // The connection closed, normally or because it was used after closing.
        End,
        // Any other failure of the connection; `error` says which.
        Failed,
    };
    Kind kind = Kind::End;
    bytes_codec::Bytes data;
    Error error;
};

class WebSocketTransport
{
public:
    virtual ~WebSocketTransport() = default;
    // One binary message, written and flushed; the deadline bounds it when present.
    virtual boost::asio::awaitable<Result<void>> send_binary(std::span<const std::uint8_t> bytes,
                                                             std::optional<runtime::Deadline> deadline) = 0;
    // The next message. A wait cancelled by the caller's time-out must keep a message that
    // arrives meanwhile for the next call: nothing is lost to a time-out.
    virtual boost::asio::awaitable<WebSocketMessage> read_message() = 0;
    virtual std::optional<tcp::SocketAddress> local_address() const = 0;
};

struct WebSocketStream
{
    std::unique_ptr<WebSocketTransport> transport;
    std::optional<bytes_codec::FrameCipher> cipher;
    // Milliseconds per send; 0 means none.
    std::uint64_t send_timeout_ms = 0;
    // Set once the connection ended or failed: later reads give nothing.
    bool ended = false;
    // The remote address of the TCP socket, taken by the opener right after the connect.
    std::optional<tcp::SocketAddress> peer_address;
};

class WebRtcChannel
{
public:
    virtual ~WebRtcChannel() = default;
    virtual boost::asio::awaitable<Result<void>> send(std::span<const std::uint8_t> bytes,
                                                      std::uint64_t timeout_ms) = 0;
    // The next whole message, an error, or the end; cancel-safe like read_message above.
    virtual boost::asio::awaitable<tcp::FrameItem> read() = 0;
};

struct WebRtcStream
{
    std::unique_ptr<WebRtcChannel> channel;
    // Set by the key exchange. It proves no identity: the session key is wiped and never used on
    // this kind, whose channel brings its own encryption.
    bool secured = false;
    std::uint64_t send_timeout_ms = 0;
};

} // namespace qel_common::stream
