/*
 * Cuts a byte stream into frames and writes frames out through a buffer. Reading alternates
 * between next_buffered, which decodes without touching the transport, and fill, which does one
 * transport read and records its outcome in flags that next_buffered turns into a frame, an error
 * or the end. Sending drains a large backlog, encodes into the write buffer and flushes it.
 */
#include "tcp/framed_transport.h"

#include "runtime/timeout.h"

namespace qel_common::tcp {

namespace asio = boost::asio;
using bytes_codec::FrameCodec;

FramedTransport::FramedTransport(std::unique_ptr<ByteStream> transport, FrameCodec codec)
    : transport_(std::move(transport))
    , codec_(codec)
{}

std::optional<FrameItem> FramedTransport::next_buffered()
{
    const FrameItem end{std::nullopt};
    if (ended_) {
        return end;
    }
    // The stored error is moved out and errored_ set, so the following call takes the next branch
    // and reports the end.
    if (read_error_) {
        Error error = std::move(*read_error_);
        read_error_.reset();
        errored_ = true;
        return error;
    }
    if (errored_) {
        errored_ = false;
        readable_ = false;
        ended_ = true;
        return end;
    }
    if (eof_again_) {
        ended_ = true;
        return end;
    }
    // False while no read has completed since the buffer last ran out of whole frames; decoding
    // again would find nothing new, so the caller must fill first.
    if (!readable_) {
        return std::nullopt;
    }
    auto decoded = bytes_codec::frame_decode(codec_, read_buffer_);
    if (!decoded) {
        errored_ = true;
        return std::move(decoded).error();
    }
    // readable_ stays set, so three frames that arrived in one read come out in three calls
    // without another read.
    if (*decoded) {
        return decoded;
    }
    if (at_eof_) {
        // A consumed header whose payload never came is a partial frame too.
        if (!read_buffer_.empty() || codec_.state == FrameCodec::State::AwaitPayload) {
            errored_ = true;
            return make_error(ErrorKind::Other, "bytes remaining on stream");
        }
        readable_ = false;
        ended_ = true;
        return end;
    }
    readable_ = false;
    return std::nullopt;
}

asio::awaitable<void> FramedTransport::fill()
{
    // A drained buffer whose frames are all released starts again at its front, so the next
    // frame comes in one read rather than into the room left behind the last one.
    read_buffer_.consume(0);
    // A read into an empty span could give 0 bytes, which is taken below for the end of the data,
    // so there must be room for at least one byte.
    if (read_buffer_.spare() == 0) {
        read_buffer_.reserve(1);
    }
    auto read = co_await transport_->read_some(read_buffer_.free_room());
    if (!read) {
        read_error_ = std::move(read).error();
        co_return;
    }
    if (*read == 0) {
        if (at_eof_) {
            eof_again_ = true;
        }
        at_eof_ = true;
    } else {
        read_buffer_.commit(*read);
        at_eof_ = false;
    }
    // Set at the end of the data too, so that next_buffered looks at what is left in the buffer
    // and chooses between the end and the partial-frame error.
    readable_ = true;
}

asio::awaitable<FrameItem> FramedTransport::read_frame()
{
    for (;;) {
        if (auto item = next_buffered()) {
            co_return std::move(*item);
        }
        co_await fill();
    }
}

asio::awaitable<std::optional<FrameItem>> FramedTransport::read_frame_until(runtime::Deadline deadline)
{
    for (;;) {
        if (auto item = next_buffered()) {
            co_return item;
        }
        // Only the fill races the deadline: a whole frame already buffered is returned above even
        // when the deadline has passed.
        if (!co_await runtime::race_deadline(deadline, fill())) {
            co_return std::nullopt;
        }
    }
}

asio::awaitable<Result<void>> FramedTransport::flush()
{
    while (!write_buffer_.empty()) {
        auto written = co_await transport_->write_some(write_buffer_.pending());
        if (!written) {
            co_return std::move(written).error();
        }
        if (*written == 0) {
            co_return make_error(ErrorKind::WriteZero, "failed to write frame to transport");
        }
        // Consuming after each partial write keeps exactly the unsent rest: if 60 of 100 bytes
        // were taken and the next write fails, 40 stay for the next flush.
        write_buffer_.consume(*written);
    }
    co_return Result<void>{};
}

template <class Encode>
asio::awaitable<Result<void>> FramedTransport::send_encoded(Encode encode)
{
    // A send that cannot drain such a backlog adds no frame of its own, which stops the buffer
    // growing with each cut-off send.
    if (write_buffer_.size() >= kFlushThreshold) {
        auto flushed = co_await flush();
        if (!flushed) {
            co_return flushed;
        }
    }
    // Once encoded, the frame stays buffered if the flush below is cut off, so a send that timed
    // out may still reach the peer later.
    auto encoded = encode();
    if (!encoded) {
        co_return encoded;
    }
    co_return co_await flush();
}

asio::awaitable<Result<void>> FramedTransport::send_frame(std::span<const std::uint8_t> payload)
{
    // The lambda holds only a view and runs when the returned awaitable is awaited, so the
    // payload's bytes must live until then.
    return send_encoded([this, payload] { return bytes_codec::frame_encode(codec_.raw, payload, write_buffer_); });
}

asio::awaitable<Result<void>> FramedTransport::send_sealed_frame(bytes_codec::FrameCipher& cipher,
                                                                 std::span<const std::uint8_t> plaintext)
{
    // The counter belongs to the send from its start: a send cut off before it sealed uses it up
    // all the same, as sealing first would have.
    struct CounterUse
    {
        bytes_codec::FrameCipher& cipher;
        bool sealed = false;
        // Runs on a failed flush, an exception or the destruction of the suspended coroutine
        // alike.
        ~CounterUse()
        {
            if (!sealed) {
                cipher.burn_send_counter();
            }
        }
    } use{cipher};
    co_return co_await send_encoded([this, &use, plaintext] {
        // Set before the call, so the destructor does not burn the counter once sealing has begun,
        // even if it fails.
        use.sealed = true;
        return bytes_codec::frame_seal_encode(use.cipher, codec_.raw, plaintext, write_buffer_);
    });
}

} // namespace qel_common::tcp
