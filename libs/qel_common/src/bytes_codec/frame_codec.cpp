/*
 * Writes frames into a write buffer and splits them off a read buffer. Both encoders share one
 * helper that appends the header and leaves room behind it, which the caller fills with plain or
 * sealed bytes. Decoding may take several calls: the codec remembers a header that was already
 * consumed until its whole payload has arrived. Raw mode bypasses headers and length limits in
 * both directions.
 */
#include "bytes_codec/frame_codec.h"

#include <algorithm>
#include <cstring>

namespace qel_common::bytes_codec {

namespace {

// How much a consumed header may make room for at once, whatever length it announces.
constexpr std::uint64_t kMaxReserveAhead = 262144;

Error overflow()
{
    return make_error(ErrorKind::InvalidInput, "Overflow");
}

// Appends the shortest header for `length` (at most kMaxFramePayload) and room for the payload.
std::uint8_t* append_header_and_room(std::uint64_t length, WriteBuffer& out)
{
    std::size_t header_length;
    // Two bits of the header hold its own length, leaving 6, 14, 22 or 30 bits for the payload
    // length.
    if (length <= 0x3F) {
        header_length = 1;
    } else if (length <= 0x3FFF) {
        header_length = 2;
    } else if (length <= 0x3FFFFF) {
        header_length = 3;
    } else {
        header_length = 4;
    }
    // Length 64 needs two bytes: 64 * 4 + 1 = 257, written as 1, 1. The largest length, 2^30 - 1,
    // just fills 32 bits.
    const std::uint32_t value = static_cast<std::uint32_t>(length << 2) | static_cast<std::uint32_t>(header_length - 1);
    // Header and payload room are taken in one step; the caller must write all `length` bytes at
    // the returned pointer, as they start uninitialised.
    std::uint8_t* at = out.append_uninitialized(header_length + static_cast<std::size_t>(length));
    for (std::size_t i = 0; i < header_length; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return at + header_length;
}

} // namespace

Result<void> frame_encode(bool raw, std::span<const std::uint8_t> payload, WriteBuffer& out)
{
    if (raw) {
        out.append(payload);
        return {};
    }
    if (payload.size() > kMaxFramePayload) {
        return overflow();
    }
    std::uint8_t* at = append_header_and_room(payload.size(), out);
    if (!payload.empty()) {
        std::memcpy(at, payload.data(), payload.size());
    }
    return {};
}

Result<void> frame_seal_encode(FrameCipher& cipher, bool raw, std::span<const std::uint8_t> plaintext, WriteBuffer& out)
{
    const std::uint64_t sealed_length = std::uint64_t{plaintext.size()} + kSealOverhead;
    if (raw) {
        cipher.seal_into(plaintext, out.append_uninitialized(static_cast<std::size_t>(sealed_length)));
        return {};
    }
    // The limit applies to the sealed length, so the longest plaintext accepted is 2^30 - 17
    // bytes.
    if (sealed_length > kMaxFramePayload) {
        // The counter value is used up all the same, as a seal followed by a refused encode would.
        cipher.burn_send_counter();
        return overflow();
    }
    cipher.seal_into(plaintext, append_header_and_room(sealed_length, out));
    return {};
}

Result<std::optional<SharedBytes>> frame_decode(FrameCodec& codec, ReadBuffer& in)
{
    if (codec.raw) {
        if (in.empty()) {
            return std::optional<SharedBytes>{};
        }
        return std::optional<SharedBytes>{in.split_front(in.size())};
    }
    if (codec.state == FrameCodec::State::AwaitHeader) {
        if (in.empty()) {
            return std::optional<SharedBytes>{};
        }
        const auto bytes = in.bytes();
        // The first byte alone tells how long the header is; nothing is consumed until all of it
        // is there.
        const std::size_t header_length = (bytes[0] & 3u) + 1;
        if (bytes.size() < header_length) {
            return std::optional<SharedBytes>{};
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < header_length; ++i) {
            value |= std::uint64_t{bytes[i]} << (8 * i);
        }
        const std::uint64_t length = value >> 2;
        // Checked before consuming or changing state, so another call on the same buffer reports
        // the same error.
        if (length > codec.max_frame_length) {
            return make_error(ErrorKind::InvalidData, "Too big packet");
        }
        in.consume(header_length);
        const std::uint64_t missing = length > in.size() ? length - in.size() : 0;
        // Room is made only for bytes still missing, up to 256 KiB, so a header announcing 1 GiB
        // does not cause an allocation of that size.
        in.reserve(static_cast<std::size_t>(std::min(missing, kMaxReserveAhead)));
        codec.state = FrameCodec::State::AwaitPayload;
        codec.pending_length = length;
    }
    // For length 0 this is never true, so an empty frame is delivered at once, distinct from the
    // empty optional that means more bytes are needed.
    if (in.size() < codec.pending_length) {
        return std::optional<SharedBytes>{};
    }
    codec.state = FrameCodec::State::AwaitHeader;
    return std::optional<SharedBytes>{in.split_front(static_cast<std::size_t>(codec.pending_length))};
}

} // namespace qel_common::bytes_codec
