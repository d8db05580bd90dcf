#pragma once

// The protobuf wire form of RendezvousEnvelope, written and read by one generic writer and reader
// over a field list per message type.

#include "rendezvous/envelope.h"
#include "result.h"

#include <cstdint>
#include <span>

namespace qel_common::rendezvous {

// Sizes first, then one allocation of exactly that size, then the bytes: each message's known
// fields ascending by number with an inner oneof's field after them, then its unknown fields.
Bytes rendezvous_message_write(const RendezvousEnvelope& envelope);

// One error (InvalidData) for the whole input, never a partial envelope. The last arm read wins;
// a second nested message replaces the first; groups are skipped, other unknown fields kept;
// nesting is limited to 100 levels; int32 out of range and invalid UTF-8 in text are errors.
// Bytes fields are copied out of `bytes`.
Result<RendezvousEnvelope> rendezvous_message_parse(std::span<const std::uint8_t> bytes);
// Bytes fields point into the frame's storage, which the envelope keeps alive: the frame is handed
// over and its bytes must not change afterwards.
Result<RendezvousEnvelope> rendezvous_message_parse(bytes_codec::SharedBytes&& frame);

} // namespace qel_common::rendezvous
