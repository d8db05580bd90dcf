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

// One IPv4 address entry of the interface list: the interface's name, index and flags (BSD
// values: up 0x1, point-to-point 0x10, running 0x40) and the address in host byte order.
struct Ipv4Entry
{
    std::string name;
    std::uint32_t address = 0;
    std::uint32_t index = 0;
    std::uint32_t flags = 0;

    bool operator==(const Ipv4Entry&) const = default;
};

class InterfaceList
{
public:
    // The IPv4 address entries in the order the system lists them. By ioctl (SIOCGIFCONF, then
    // SIOCGIFFLAGS and SIOCGIFINDEX per entry), which costs a fraction of getifaddrs: this runs
    // before every direct connect. An index that cannot be read is 0.
    static qel_common::Result<std::vector<Ipv4Entry>> ipv4_entries();
    // The link-layer entries in the order the system lists them (getifaddrs, AF_PACKET here,
    // AF_LINK on a Mac).
    static qel_common::Result<std::vector<LinkEntry>> link_entries();
};

} // namespace platform::darwin
