#pragma once

#include <cstdint>
#include <string>

namespace qel_common::rendezvous {

// Stored in the settings by number: append only, never renumber.
enum class NatType : std::int32_t
{
    UnknownNat = 0,
    Asymmetric = 1,
    Symmetric = 2,
};

// "UNKNOWN_NAT", "ASYMMETRIC", "SYMMETRIC"; any other value in decimal.
std::string to_string(NatType type);

} // namespace qel_common::rendezvous
