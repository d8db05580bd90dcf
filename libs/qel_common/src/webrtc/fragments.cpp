/*
 * Cuts outgoing messages into fragments and joins incoming ones. A reader asks for receive space,
 * fills it with one channel message and passes its size to take, which relies on the batch
 * position staying unchanged in between. A single-fragment message is handed out as a view that
 * keeps the batch alive.
 */
#include "webrtc/fragments.h"

#include <string>

namespace qel_common::webrtc {

Result<void> check_message_size(std::size_t size)
{
    if (size > kMaxMessage) {
        return make_error(ErrorKind::InvalidInput, "Overflow");
    }
    return {};
}

// The offset must not exceed the size. For 130000 bytes, offsets 0 and 60000 give 60000 with
// FRAG_MORE, and 120000 gives 10000 with FRAG_END.
FragmentCut fragment_at(std::size_t size, std::size_t offset)
{
    const bool more = offset + kFragmentPayload < size;
    return {more ? kFragMore : kFragEnd, more ? kFragmentPayload : size - offset};
}

std::span<std::uint8_t> Reassembler::receive_space()
{
    if (kReadBatch - used_ < kReceiveSize) {
        // The old batch lives on in the messages cut from it.
        batch_ = std::shared_ptr<std::uint8_t[]>(new std::uint8_t[kReadBatch]);
        used_ = 0;
    }
    return {batch_.get() + used_, kReceiveSize};
}

Result<std::optional<bytes_codec::SharedBytes>> Reassembler::take(std::size_t size)
{
    std::uint8_t* fragment = batch_.get() + used_;
    const std::uint8_t header = fragment[0];
    const std::size_t payload = size - 1;
    const auto fail = [&](std::string text) -> Result<std::optional<bytes_codec::SharedBytes>> {
        reassembly_.clear();
        return make_error(ErrorKind::InvalidData, std::move(text));
    };
    if (header != kFragEnd && header != kFragMore) {
        return fail("fragment header " + std::to_string(header) + " is neither FRAG_END nor FRAG_MORE");
    }
    if (header == kFragMore && payload == 0) {
        return fail("FRAG_MORE fragment carries no payload");
    }
    // Subtracting avoids overflow, as the buffer never exceeds the maximum.
    if (payload > max_message_ - reassembly_.size()) {
        return fail("WebRTC reassembled message exceeded maximum frame size");
    }
    if (header == kFragEnd && reassembly_.empty()) {
        used_ += size;
        return std::optional(bytes_codec::SharedBytes(batch_, fragment + 1, payload));
    }
    // The fragment is copied out, so its place in the batch is free again.
    reassembly_.insert(reassembly_.end(), fragment + 1, fragment + size);
    if (header == kFragMore) {
        return std::optional<bytes_codec::SharedBytes>{};
    }
    auto whole = std::make_shared<std::vector<std::uint8_t>>(std::move(reassembly_));
    reassembly_ = {};
    // The pointer shares ownership of the vector, so the bytes live as long as the message.
    std::shared_ptr<std::uint8_t[]> storage(whole, whole->data());
    return std::optional(bytes_codec::SharedBytes(std::move(storage), whole->data(), whole->size()));
}

} // namespace qel_common::webrtc
