#pragma once

// The Tcp kind of a message stream: a framed transport, the optional frame cipher installed by
// the key exchange, the local address and the send time-out.

#include "bytes_codec/frame_cipher.h"
#include "tcp/framed_transport.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace qel_common::tcp {

struct TcpStream
{
    explicit TcpStream(std::unique_ptr<ByteStream> transport, std::uint64_t send_timeout = 0);

    FramedTransport framed;
    // Absent until the key exchange; wiped when the stream is released.
    std::optional<bytes_codec::FrameCipher> cipher;
    std::optional<SocketAddress> local_address;
    // Milliseconds per send; 0 means none.
    std::uint64_t send_timeout_ms = 0;
};

// The next frame, deciphered when keyed; an error; or the end (no frame). On a keyed stream a
// frame of 0 or 1 bytes is dropped without a word and a frame that does not open gives
// "decryption error" once, reading going on afterwards: nothing unauthenticated is delivered.
boost::asio::awaitable<FrameItem> tcp_stream_read(TcpStream& stream);
// The same, or nothing when `deadline` passes first; bytes already read stay buffered.
boost::asio::awaitable<std::optional<FrameItem>> tcp_stream_read_until(TcpStream& stream, runtime::Deadline deadline);

// Seals the message when keyed (the counter advances first, and stays used if the send fails),
// then sends it as one frame within the send time-out.
boost::asio::awaitable<Result<void>> tcp_stream_send(TcpStream& stream, std::span<const std::uint8_t> message);
// One plain frame within the send time-out ("deadline has elapsed" when it passes).
boost::asio::awaitable<Result<void>> tcp_frame_send(TcpStream& stream, std::span<const std::uint8_t> bytes);

} // namespace qel_common::tcp
