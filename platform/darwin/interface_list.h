#pragma once

#include "result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::darwin {

// One link-layer entry of the interface list: the interface name and its hardware address.
struct LinkEntry
{
    std::string name;
    std::vector<std::uint8_t> address;

    bool operator==(const LinkEntry&) const = default;
};

class InterfaceList
{
public:
    // The link-layer entries in the order the system lists them (getifaddrs, AF_PACKET here,
    // AF_LINK on a Mac).
    static qel_common::Result<std::vector<LinkEntry>> link_entries();
};

} // namespace platform::darwin
