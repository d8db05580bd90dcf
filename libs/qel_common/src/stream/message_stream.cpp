/*
 * Carries rendezvous envelopes over whichever connection kind a MessageStream holds, choosing the
 * path by its variant. TCP and WebRTC work is handed to their own functions, while sealing, send
 * time limits and the filtering of incoming messages are done here for WebSocket.
 * next_rendezvous_message reads through the timed receive, which rests on the deadline receive and
 * then on the kind's own read. Results nest: an empty outer optional means the deadline passed,
 * then comes an error, and an empty inner optional means the end. A key covers only frames handled
 * after install_stream_key.
 */
#include "stream/message_stream.h"

#include "log.h"
#include "rendezvous/envelope_codec.h"
#include "runtime/timeout.h"

namespace qel_common::stream {

namespace asio = boost::asio;
using bytes_codec::Decrypted;
using tcp::FrameItem;

namespace {

constexpr std::string_view kWebSocketTarget = "qel_common::websocket";

// Joins several lambdas into one callable for std::visit. A variant alternative that no lambda
// accepts is a compile error, so a new kind cannot be forgotten at these places.
template <class... F>
struct Overloaded : F...
{
    using F::operator()...;
};
// clang 16 does not deduce aggregate template arguments by itself.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

} // namespace

// std::visit needs the same return type from each lambda, hence the spelled-out empty optional for
// WebRTC.
std::optional<tcp::SocketAddress> MessageStream::local_address() const
{
    return std::visit(Overloaded{
                          [](const tcp::TcpStream& s) { return s.local_address; },
                          [](const WebSocketStream& s) { return s.transport->local_address(); },
                          [](const WebRtcStream&) { return std::optional<tcp::SocketAddress>{}; },
                      },
                      kind);
}

// A TCP stream gives none here even while connected, so an empty result says nothing about the
// connection's state.
std::optional<tcp::SocketAddress> MessageStream::peer_address() const
{
    if (const auto* websocket = std::get_if<WebSocketStream>(&kind)) {
        return websocket->peer_address;
    }
    return std::nullopt;
}

asio::awaitable<Result<void>> websocket_send_timed(WebSocketStream& stream, std::span<const std::uint8_t> bytes)
{
    // Zero means no time limit, not an immediate time-out.
    if (stream.send_timeout_ms == 0) {
        co_return co_await stream.transport->send_binary(bytes, std::nullopt);
    }
    // The deadline is computed once and given to both the transport and the wrapper, so the two
    // limits fall at the same instant.
    const auto deadline = runtime::deadline_after(stream.send_timeout_ms);
    co_return co_await runtime::with_deadline(deadline, stream.transport->send_binary(bytes, deadline));
}

asio::awaitable<Result<void>> websocket_stream_send(WebSocketStream& stream, std::span<const std::uint8_t> message)
{
    if (!stream.cipher) {
        co_return co_await websocket_send_timed(stream, message);
    }
    // `sealed` lives in this coroutine's frame, so the span handed on stays valid until the send
    // has finished.
    const auto sealed = bytes_codec::frame_encrypt(*stream.cipher, message);
    co_return co_await websocket_send_timed(stream, sealed);
}

asio::awaitable<Result<void>> message_stream_send(MessageStream& stream, const rendezvous::RendezvousEnvelope& envelope)
{
    // Encoded into a local that outlives the awaited send, because the senders are given a view of
    // the bytes.
    const auto bytes = rendezvous::rendezvous_message_write(envelope);
    if (auto* tcp = std::get_if<tcp::TcpStream>(&stream.kind)) {
        co_return co_await tcp::tcp_stream_send(*tcp, bytes);
    }
    if (auto* websocket = std::get_if<WebSocketStream>(&stream.kind)) {
        co_return co_await websocket_stream_send(*websocket, bytes);
    }
    auto& webrtc = std::get<WebRtcStream>(stream.kind);
    co_return co_await webrtc.channel->send(bytes, webrtc.send_timeout_ms);
}

namespace {

// What one WebSocket message gives: an item, or none when it is dropped and reading goes on.
std::optional<FrameItem> websocket_item(WebSocketStream& stream, WebSocketMessage message)
{
    switch (message.kind) {
    case WebSocketMessage::Kind::End:
        // The flag makes the end permanent: later reads answer from it without touching the
        // transport.
        stream.ended = true;
        // An item holding nullopt is the end of the stream; a bare nullopt from this function
        // means the message was dropped.
        return FrameItem{std::nullopt};
    case WebSocketMessage::Kind::Failed:
        log::error(kWebSocketTarget, message.error.text);
        // Set for a failure too, so the error is reported once and the next read gives the end.
        stream.ended = true;
        return make_error(ErrorKind::Other, "WebSocket protocol error: " + message.error.text);
    case WebSocketMessage::Kind::Text:
        // Never deciphered; on a keyed stream it cannot be genuine, so it is not delivered.
        if (stream.cipher) {
            return std::nullopt;
        }
        return FrameItem{bytes_codec::SharedBytes::adopt(std::move(message.data))};
    case WebSocketMessage::Kind::Binary:
        break;
    }
    auto frame = bytes_codec::SharedBytes::adopt(std::move(message.data));
    if (!stream.cipher) {
        return FrameItem{std::move(frame)};
    }
    // Deciphers in place, so `frame` holds the plain text afterwards. A failure leaves `ended`
    // unset: the caller gets the error and may still read the next message.
    auto opened = bytes_codec::frame_decrypt(*stream.cipher, frame);
    if (!opened) {
        return std::move(opened).error();
    }
    // Too short to be a sealed message, such as an empty one on a keyed stream. It is dropped and
    // uses up no receive number.
    if (*opened == Decrypted::TooShort) {
        return std::nullopt;
    }
    return FrameItem{std::move(frame)};
}

// Gives an empty outer result only when the deadline passes. Dropped messages send the loop round
// again with the same deadline, so a stream of them cannot extend the wait.
asio::awaitable<std::optional<FrameItem>> websocket_read_until(WebSocketStream& stream,
                                                               std::optional<runtime::Deadline> deadline)
{
    for (;;) {
        if (stream.ended) {
            co_return FrameItem{std::nullopt};
        }
        std::optional<WebSocketMessage> message;
        if (deadline) {
            message = co_await runtime::race_deadline(*deadline, stream.transport->read_message());
            if (!message) {
                co_return std::nullopt;
            }
        } else {
            message = co_await stream.transport->read_message();
        }
        if (auto item = websocket_item(stream, std::move(*message))) {
            co_return item;
        }
    }
}

} // namespace

asio::awaitable<FrameItem> websocket_stream_read(WebSocketStream& stream)
{
    // Without a deadline the loop returns only with an item, so the dereference always has a
    // value.
    co_return std::move(*co_await websocket_read_until(stream, std::nullopt));
}

asio::awaitable<FrameItem> message_stream_receive(MessageStream& stream)
{
    if (auto* tcp = std::get_if<tcp::TcpStream>(&stream.kind)) {
        co_return co_await tcp::tcp_stream_read(*tcp);
    }
    if (auto* websocket = std::get_if<WebSocketStream>(&stream.kind)) {
        co_return co_await websocket_stream_read(*websocket);
    }
    co_return co_await std::get<WebRtcStream>(stream.kind).channel->read();
}

asio::awaitable<std::optional<FrameItem>> message_stream_receive_until(MessageStream& stream,
                                                                       runtime::Deadline deadline)
{
    if (auto* tcp = std::get_if<tcp::TcpStream>(&stream.kind)) {
        co_return co_await tcp::tcp_stream_read_until(*tcp, deadline);
    }
    if (auto* websocket = std::get_if<WebSocketStream>(&stream.kind)) {
        co_return co_await websocket_read_until(*websocket, deadline);
    }
    co_return co_await runtime::race_deadline(deadline, std::get<WebRtcStream>(stream.kind).channel->read());
}

// A time-out and the end look the same to the caller here; use message_stream_receive_until where
// they must be told apart. A time-out does not set `ended` on a WebSocket.
asio::awaitable<FrameItem> message_stream_receive_timed(MessageStream& stream, std::uint64_t timeout_ms)
{
    auto item = co_await message_stream_receive_until(stream, runtime::deadline_after(timeout_ms));
    if (!item) {
        co_return FrameItem{std::nullopt};
    }
    co_return std::move(*item);
}

asio::awaitable<std::optional<rendezvous::RendezvousEnvelope>>
next_rendezvous_message(MessageStream& stream, std::optional<std::uint64_t> timeout_ms)
{
    const std::uint64_t timeout = timeout_ms.value_or(kDefaultReceiveTimeoutMs);
    // Each round fixes a new deadline, so the default wait can reach 2 x 18000 = 36000 ms. A key
    // offer at 17000 ms still leaves the reply until 35000 ms.
    for (int round = 0; round < 2; ++round) {
        auto item = co_await message_stream_receive_timed(stream, timeout);
        // An error, the end and a time-out all become "nothing"; the error's text is not passed
        // on.
        if (!item || !*item) {
            co_return std::nullopt;
        }
        auto envelope = rendezvous::rendezvous_message_parse(std::move(**item));
        if (!envelope) {
            co_return std::nullopt;
        }
        // Only the arm is looked at: a key offer is skipped, not answered. An envelope with no arm
        // set counts as a message and is returned.
        if (envelope->arm_field() != rendezvous::kKeyExchangeKeysArm) {
            co_return std::move(*envelope);
        }
    }
    // Reached after a second key offer. No third frame is read, so whatever follows stays in the
    // stream for the next reader.
    co_return std::nullopt;
}

void install_stream_key(MessageStream& stream, std::span<const std::uint8_t, bytes_codec::kSessionKeyBytes> key)
{
    // An existing cipher takes the new key in place, so references to it stay valid. Both ends
    // must change key at the same frame, or the frames that follow will not open.
    auto install = [&](std::optional<bytes_codec::FrameCipher>& cipher) {
        if (cipher) {
            cipher->install(key);
        } else {
            cipher.emplace(key);
        }
    };
    std::visit(Overloaded{
                   [&](tcp::TcpStream& s) { install(s.cipher); },
                   [&](WebSocketStream& s) { install(s.cipher); },
                   [](WebRtcStream& s) { s.secured = true; },
               },
               stream.kind);
}

} // namespace qel_common::stream
