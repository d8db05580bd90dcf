/*
 * Lists the machine's network interfaces in two ways. Link entries come from getifaddrs, filtered
 * to packet-level addresses. IPv4 entries come from a socket ioctl that lists names and addresses,
 * followed by two more ioctls per entry for flags and index. Failing to get the list is an error,
 * while a failed flags or index query only leaves that field as it was.
 */
#include "interface_list.h"

#include "system_error.h"

#include "unique_fd.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstring>

#include <algorithm>
#include <memory>

namespace platform::darwin {

qel_common::Result<std::vector<LinkEntry>> InterfaceList::link_entries()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return qel_common::last_errno_error();
    }
    // Frees the list on every way out, including an exception while the entries are copied.
    std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, &freeifaddrs);
    std::vector<LinkEntry> entries;
    for (const ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_PACKET) {
            continue;
        }
        const auto* link = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
        // The reported length can exceed the array, as with 20-byte InfiniBand addresses, so the
        // copy is cut to what the array holds.
        const std::size_t length = std::min<std::size_t>(link->sll_halen, sizeof link->sll_addr);
        LinkEntry entry;
        entry.name = it->ifa_name != nullptr ? it->ifa_name : "";
        entry.address.assign(link->sll_addr, link->sll_addr + length);
        entries.push_back(std::move(entry));
    }
    return entries;
}

qel_common::Result<std::vector<Ipv4Entry>> InterfaceList::ipv4_entries()
{
    // The socket only serves as a handle for the ioctls; nothing is sent through it.
    const qel_common::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        return qel_common::last_errno_error();
    }
    // Grown until the list fits with room to spare: a full buffer may have been cut short.
    std::vector<ifreq> requests(32);
    ifconf conf{};
    for (;;) {
        // The kernel overwrites ifc_len with the bytes it used, and a resize may move the storage,
        // so both fields are set anew each round. With 32 addresses the first round comes back
        // full and a second runs with 64 slots.
        conf.ifc_len = static_cast<int>(requests.size() * sizeof(ifreq));
        conf.ifc_req = requests.data();
        if (::ioctl(fd.get(), SIOCGIFCONF, &conf) != 0) {
            return qel_common::last_errno_error();
        }
        if (static_cast<std::size_t>(conf.ifc_len) < requests.size() * sizeof(ifreq)) {
            break;
        }
        requests.resize(requests.size() * 2);
    }
    const std::size_t count = static_cast<std::size_t>(conf.ifc_len) / sizeof(ifreq);
    std::vector<Ipv4Entry> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const ifreq& listed = requests[i];
        if (listed.ifr_addr.sa_family != AF_INET) {
            continue;
        }
        Ipv4Entry entry;
        // A name may fill all IFNAMSIZ bytes without a terminator, hence the bounded length.
        entry.name.assign(listed.ifr_name, strnlen(listed.ifr_name, IFNAMSIZ));
        sockaddr_in address{};
        std::memcpy(&address, &listed.ifr_addr, sizeof address);
        entry.address = ntohl(address.sin_addr.s_addr);
        ifreq query{};
        std::memcpy(query.ifr_name, listed.ifr_name, IFNAMSIZ);
        if (::ioctl(fd.get(), SIOCGIFFLAGS, &query) == 0) {
            entry.flags = static_cast<std::uint16_t>(query.ifr_flags);
        }
        // The flags and the index share a union in ifreq, so the flags must be read out before
        // this second query overwrites them.
        std::memcpy(query.ifr_name, listed.ifr_name, IFNAMSIZ);
        if (::ioctl(fd.get(), SIOCGIFINDEX, &query) == 0) {
            entry.index = static_cast<std::uint32_t>(query.ifr_ifindex);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace platform::darwin
