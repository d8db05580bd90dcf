#pragma once

// The STUN Binding exchange (RFC 5389) of the public IPv6 probe: the request, a header with a
// fresh transaction id and no attributes, and the reading of the answer's mapped address.

#include "result.h"

#include <boost/asio/ip/udp.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace libtarnwick::common {

inline constexpr std::size_t kStunTransactionIdBytes = 12;
using StunTransactionId = std::array<std::uint8_t, kStunTransactionIdBytes>;

// 96 random bits from libsodium.
StunTransactionId new_stun_transaction_id();

std::vector<std::uint8_t> stun_binding_request(const StunTransactionId& id);

// What a datagram says to the request with `id`: none when it is not a well-formed Binding
// answer to it (to be ignored); else the mapped address, XOR-MAPPED-ADDRESS before
// MAPPED-ADDRESS, or the error of an error answer or of a success without an address.
std::optional<qel_common::Result<boost::asio::ip::udp::endpoint>>
read_stun_binding_answer(std::span<const std::uint8_t> datagram, const StunTransactionId& id);

} // namespace libtarnwick::common
