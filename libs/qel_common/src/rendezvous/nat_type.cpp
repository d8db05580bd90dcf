/*
 * Maps a NAT type to text with a switch that has no default, so a value without a case reaches the
 * decimal fallback.
 */
#include "rendezvous/nat_type.h"

namespace qel_common::rendezvous {

std::string to_string(NatType type)
{
    switch (type) {
    case NatType::UnknownNat:
        return "UNKNOWN_NAT";
    case NatType::Asymmetric:
        return "ASYMMETRIC";
    case NatType::Symmetric:
        return "SYMMETRIC";
    }
    return std::to_string(static_cast<std::int32_t>(type));
}

} // namespace qel_common::rendezvous
