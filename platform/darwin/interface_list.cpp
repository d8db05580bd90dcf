#include "interface_list.h"

#include "system_error.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>

namespace platform::darwin {

qel_common::Result<std::vector<LinkEntry>> InterfaceList::link_entries()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return qel_common::last_errno_error();
    }
    std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, &freeifaddrs);
    std::vector<LinkEntry> entries;
    for (const ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_PACKET) {
            continue;
        }
        const auto* link = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
        const std::size_t length = std::min<std::size_t>(link->sll_halen, sizeof link->sll_addr);
        LinkEntry entry;
        entry.name = it->ifa_name != nullptr ? it->ifa_name : "";
        entry.address.assign(link->sll_addr, link->sll_addr + length);
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace platform::darwin
