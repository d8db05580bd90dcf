/*
 * Adds optional encryption and a time limit per send to a framed transport. Reads decipher each
 * frame in place when a cipher is set and loop past dropped ones. tcp_stream_send seals when a
 * cipher is set, while tcp_frame_send sends the bytes unsealed in either case.
 */
#include "tcp/tcp_stream.h"

#include "runtime/timeout.h"

namespace qel_common::tcp {

namespace asio = boost::asio;
using bytes_codec::Decrypted;

TcpStream::TcpStream(std::unique_ptr<ByteStream> transport, std::uint64_t send_timeout)
    : framed(std::move(transport))
    , send_timeout_ms(send_timeout)
{
    // Asked through framed, because the transport parameter was moved from above and is null here.
    local_address = framed.transport().local_address();
}

namespace {

// Deciphers in place. None means the frame was dropped and the next one should be read.
std::optional<FrameItem> decipher(TcpStream& stream, FrameItem item)
{
    // Errors, the end of the stream and frames of a stream without a cipher pass through
    // unchanged.
    if (!item || !*item || !stream.cipher) {
        return item;
    }
    auto opened = bytes_codec::frame_decrypt(*stream.cipher, **item);
    if (!opened) {
        return std::move(opened).error();
    }
    if (*opened == Decrypted::TooShort) {
        return std::nullopt;
    }
    return item;
}

asio::awaitable<Result<void>> within_send_timeout(TcpStream& stream, asio::awaitable<Result<void>> send)
{
    if (stream.send_timeout_ms == 0) {
        co_return co_await std::move(send);
    }
    // One deadline covers the whole send, backlog included, rather than each write.
    co_return co_await runtime::with_deadline(runtime::deadline_after(stream.send_timeout_ms), std::move(send));
}

} // namespace

asio::awaitable<FrameItem> tcp_stream_read(TcpStream& stream)
{
    for (;;) {
        if (auto item = decipher(stream, co_await stream.framed.read_frame())) {
            co_return std::move(*item);
        }
    }
}

asio::awaitable<std::optional<FrameItem>> tcp_stream_read_until(TcpStream& stream, runtime::Deadline deadline)
{
    for (;;) {
        // The same deadline serves each round, so a dropped frame does not start the wait anew.
        auto read = co_await stream.framed.read_frame_until(deadline);
        if (!read) {
            co_return std::nullopt;
        }
        if (auto item = decipher(stream, std::move(*read))) {
            co_return item;
        }
    }
}

asio::awaitable<Result<void>> tcp_stream_send(TcpStream& stream, std::span<const std::uint8_t> message)
{
    if (!stream.cipher) {
        co_return co_await tcp_frame_send(stream, message);
    }
    // The send keeps a reference to the cipher, which must not be replaced or cleared until it
    // completes.
    co_return co_await within_send_timeout(stream, stream.framed.send_sealed_frame(*stream.cipher, message));
}

asio::awaitable<Result<void>> tcp_frame_send(TcpStream& stream, std::span<const std::uint8_t> bytes)
{
    co_return co_await within_send_timeout(stream, stream.framed.send_frame(bytes));
}

} // namespace qel_common::tcp
