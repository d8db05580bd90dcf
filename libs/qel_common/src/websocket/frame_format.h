#pragma once

// The WebSocket frame's header, written and read, and the masking of its payload. The client
// writes its data frames with these: Beast masks a byte at a time, which cost more than the copy
// around it; here the payload is masked 32 bytes at a time (vector XORs) while it is copied into
// the buffer that is written anyway.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace qel_common::websocket {

using MaskKey = std::array<std::uint8_t, 4>;

// The longest header: 2 bytes, a 64-bit length, the key.
inline constexpr std::size_t kMaxHeaderBytes = 14;

inline constexpr std::uint8_t kBinaryOpcode = 0x2;

struct FrameHeader
{
    std::uint8_t first_byte = 0; // FIN, RSV1-3, opcode
    std::uint64_t payload_bytes = 0;
    std::optional<MaskKey> key;
    std::size_t header_bytes = 0;
};

// Writes the header of a final frame into `out`, masked with `key` (every client frame) or not
// (a server's); its length.
std::size_t write_frame_header(std::span<std::uint8_t, kMaxHeaderBytes> out, std::uint8_t opcode,
                               std::uint64_t payload_bytes, const std::optional<MaskKey>& key);

// The header `bytes` begin with; none while it has not all come.
std::optional<FrameHeader> read_frame_header(std::span<const std::uint8_t> bytes);

// Copies `from` into `to` (as long, or `from` itself), masked with `key` as the bytes `offset`
// onwards of a payload. Masking twice unmasks.
void mask_copy(std::span<const std::uint8_t> from, std::uint8_t* to, const MaskKey& key, std::uint64_t offset);

// A fresh unpredictable key per frame from the system's random source, fetched a batch at a time
// so that a frame costs no system call.
class MaskKeys
{
public:
    MaskKey next();

private:
    static constexpr std::size_t kBatch = 64;
    std::array<MaskKey, kBatch> keys_{};
    std::size_t used_ = kBatch;
};

} // namespace qel_common::websocket
