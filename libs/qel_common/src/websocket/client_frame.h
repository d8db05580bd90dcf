#pragma once

// What the client puts on the wire for one frame: the header and the payload masked with the
// frame's key, as every client-to-server frame must be. Beast masks a byte at a time, which cost
// more than the copy around it; here the payload is masked eight bytes at a time while it is
// copied into the buffer that is written anyway.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qel_common::websocket {

using MaskKey = std::array<std::uint8_t, 4>;

// The longest header: 2 bytes, a 64-bit length, the key.
inline constexpr std::size_t kMaxClientHeaderBytes = 14;

inline constexpr std::uint8_t kBinaryOpcode = 0x2;

// Writes the header of a final, masked frame of `payload_bytes` into `out`; its length.
std::size_t write_client_frame_header(std::span<std::uint8_t, kMaxClientHeaderBytes> out, std::uint8_t opcode,
                                      std::uint64_t payload_bytes, const MaskKey& key);

// Copies `from` into `to` (as long), masked with `key` as the bytes `offset` onwards of a payload.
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
