#pragma once

// The framed reader and writer over one ByteStream: frames in through the codec and the read
// buffer, frames out through the write buffer. TCP streams add the cipher on top; IPC connections
// use it as it is. One task uses it at a time.
//
// Nothing is lost to a time-out: the deadline only ever cuts a transport read or write, whose
// bytes are committed to the buffers inside that step, and decoding happens outside it.

#include "bytes_codec/frame_codec.h"
#include "runtime/deadline.h"
#include "tcp/byte_stream.h"

#include <memory>
#include <optional>

namespace qel_common::tcp {

// A frame, an error, or the end of the stream (no frame).
using FrameItem = Result<std::optional<bytes_codec::SharedBytes>>;

class FramedTransport
{
public:
    // A send first writes out what is buffered once this much has piled up.
    static constexpr std::size_t kFlushThreshold = 8192;

    explicit FramedTransport(std::unique_ptr<ByteStream> transport, bytes_codec::FrameCodec codec = {});

    // The next frame; an error once ("Too big packet", "bytes remaining on stream", the
    // transport's), then the end; after the end, the end again without reading.
    boost::asio::awaitable<FrameItem> read_frame();
    // The same, or nothing when `deadline` passes while waiting for bytes.
    boost::asio::awaitable<std::optional<FrameItem>> read_frame_until(runtime::Deadline deadline);
    // What read_frame would give without reading from the transport, or nothing when bytes must
    // be read first: a loop takes the frames already buffered without a coroutine per frame.
    std::optional<FrameItem> next_buffered();

    // One frame: writes out a buffer of kFlushThreshold bytes or more first, encodes the frame,
    // then writes the whole buffer. A transport write taking 0 bytes fails with "failed to write
    // frame to transport" (WriteZero). Bytes a cut-off send leaves are written first next time.
    boost::asio::awaitable<Result<void>> send_frame(std::span<const std::uint8_t> payload);
    // The same with the payload sealed under `cipher` (its counter advances first).
    boost::asio::awaitable<Result<void>> send_sealed_frame(bytes_codec::FrameCipher& cipher,
                                                           std::span<const std::uint8_t> plaintext);
    boost::asio::awaitable<Result<void>> flush();

    ByteStream& transport() { return *transport_; }
    bytes_codec::FrameCodec& codec() { return codec_; }
    bytes_codec::ReadBuffer& read_buffer() { return read_buffer_; }
    bytes_codec::WriteBuffer& write_buffer() { return write_buffer_; }

private:
    // One transport read into the buffer; its outcome goes into the flags.
    boost::asio::awaitable<void> fill();
    template <class Encode>
    boost::asio::awaitable<Result<void>> send_encoded(Encode encode);

    std::unique_ptr<ByteStream> transport_;
    bytes_codec::FrameCodec codec_;
    bytes_codec::ReadBuffer read_buffer_;
    bytes_codec::WriteBuffer write_buffer_;
    bool at_eof_ = false;
    bool readable_ = false;
    bool errored_ = false;
    bool ended_ = false;
    bool eof_again_ = false;
    std::optional<Error> read_error_;
};

} // namespace qel_common::tcp
