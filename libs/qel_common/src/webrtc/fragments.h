#pragma once

// The fragment format of data-channel messages: one header byte (0 FRAG_END, 1 FRAG_MORE) and at
// most 60000 payload bytes; a logical message is the payloads of its FRAG_MORE fragments and one
// closing FRAG_END. Messages of 2^30 bytes or more are refused on both sides.

#include "bytes_codec/bytes.h"
#include "result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qel_common::webrtc {

inline constexpr std::uint8_t kFragEnd = 0;
inline constexpr std::uint8_t kFragMore = 1;
inline constexpr std::size_t kFragmentPayload = 60000;
inline constexpr std::size_t kMaxMessage = 0x3FFFFFFF;
// What the reader offers each fragment, and the batch its read buffer is cut from.
inline constexpr std::size_t kReceiveSize = 65536;
inline constexpr std::size_t kReadBatch = 0x40000;

// "Overflow" (invalid input) for 2^30 bytes or more.
Result<void> check_message_size(std::size_t size);

// The fragment that starts at `offset` of a message of `size` bytes: its header and payload length.
struct FragmentCut
{
    std::uint8_t header;
    std::size_t payload;
};
FragmentCut fragment_at(std::size_t size, std::size_t offset);

// The receive side: messages land in 256 KiB batches that single-fragment messages are cut from
// without copying; only multi-fragment messages are copied into the reassembly buffer. It lives
// with the stream, so a read its caller gave up on leaves the message half for the next read.
class Reassembler
{
public:
    explicit Reassembler(std::size_t max_message = kMaxMessage)
        : max_message_(max_message)
    {}

    // Where the next data-channel message goes: kReceiveSize bytes.
    std::span<std::uint8_t> receive_space();
    // The message of `size` bytes just received into receive_space(), which must not be 0 (the
    // end): the whole logical message, nothing while more fragments are due, or an error (the
    // reassembly buffer is then empty).
    Result<std::optional<bytes_codec::SharedBytes>> take(std::size_t size);
    void reset() { reassembly_.clear(); }
    std::size_t pending() const { return reassembly_.size(); }

private:
    std::size_t max_message_;
    std::shared_ptr<std::uint8_t[]> batch_;
    std::size_t used_ = kReadBatch;
    // std::allocator's copies are block moves; the no-init allocator would copy byte by byte.
    std::vector<std::uint8_t> reassembly_;
};

} // namespace qel_common::webrtc
