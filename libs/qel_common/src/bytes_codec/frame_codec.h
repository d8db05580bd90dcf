#pragma once

// The length-prefixed frame format: a 1- to 4-byte little-endian header H, where H & 3 is the
// header length minus one and H >> 2 the payload length, then the payload.

#include "bytes_codec/bytes.h"
#include "bytes_codec/frame_cipher.h"
#include "bytes_codec/read_buffer.h"
#include "bytes_codec/write_buffer.h"
#include "result.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <span>

namespace qel_common::bytes_codec {

// The largest payload a header can announce: 2^30 - 1 bytes.
inline constexpr std::uint64_t kMaxFramePayload = (std::uint64_t{1} << 30) - 1;

struct FrameCodec
{
    enum class State
    {
        AwaitHeader,
        AwaitPayload,
    };
    State state = State::AwaitHeader;
    // Meaningful only in AwaitPayload.
    std::uint64_t pending_length = 0;
    // Largest payload accepted when decoding; the encoder never looks at it.
    std::uint64_t max_frame_length = std::numeric_limits<std::uint64_t>::max();
    // No headers at all: every read is one frame.
    bool raw = false;
};

// Appends one frame. A payload of 2^30 bytes or more is refused with "Overflow" (InvalidInput)
// before any byte is touched or appended.
Result<void> frame_encode(bool raw, std::span<const std::uint8_t> payload, WriteBuffer& out);

// frame_encrypt then frame_encode in one pass: the seal is written straight behind its header in
// `out`, with no buffer in between. The counter advances even when the frame is refused.
Result<void> frame_seal_encode(FrameCipher& cipher, bool raw, std::span<const std::uint8_t> plaintext,
                               WriteBuffer& out);

// One frame split off the front of `in` (sharing its storage), nothing yet, or "Too big packet"
// (InvalidData; the header stays in the buffer). A consumed header is kept in the codec, so a
// caller that stops waiting loses nothing.
Result<std::optional<SharedBytes>> frame_decode(FrameCodec& codec, ReadBuffer& in);

} // namespace qel_common::bytes_codec
