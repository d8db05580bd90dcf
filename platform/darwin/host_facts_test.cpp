/*
 * Checks the account, host name and interface queries against the running system itself. Expected
 * values come from direct system calls where the machine decides them, and are fixed where any
 * Linux host should agree, as for root and the loopback. The tests therefore need a system whose
 * root home is /root and whose loopback interface is up.
 */
#include "account_db.h"
#include "host_info.h"
#include "interface_list.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>

namespace platform::darwin {
namespace {

TEST(HostFacts, AccountDatabase)
{
    // Every Linux system has root's entry; Debian gives it /root.
    EXPECT_EQ(AccountDb::home_of(0), std::optional<std::string>("/root"));
    EXPECT_EQ(AccountDb::login_name(0), std::optional<std::string>("root"));
    // A uid no account uses.
    EXPECT_EQ(AccountDb::home_of(3999999999u), std::nullopt);
    EXPECT_EQ(AccountDb::login_name(3999999999u), std::nullopt);
    EXPECT_EQ(AccountDb::real_uid(), static_cast<std::uint32_t>(getuid()));
    EXPECT_EQ(AccountDb::effective_uid(), static_cast<std::uint32_t>(geteuid()));
}

TEST(HostFacts, HostName)
{
    char expected[256] = {};
    // One byte is held back from the call, so the zeroed buffer stays terminated.
    ASSERT_EQ(gethostname(expected, sizeof expected - 1), 0);
    const auto name = HostInfo::host_name();
    ASSERT_TRUE(name) << name.error().text;
    EXPECT_EQ(*name, expected);
}

TEST(HostFacts, LinkEntriesHoldTheLoopback)
{
    const auto entries = InterfaceList::link_entries();
    ASSERT_TRUE(entries) << entries.error().text;
    const auto lo = std::find_if(entries->begin(), entries->end(), [](const LinkEntry& e) { return e.name == "lo"; });
    ASSERT_NE(lo, entries->end());
    // The loopback has a six-byte hardware address of zeros, not an empty one.
    EXPECT_EQ(lo->address, std::vector<std::uint8_t>(6, 0));
}

// The ioctl listing agrees with what getifaddrs and if_nametoindex say of every IPv4 address.
TEST(HostFacts, Ipv4EntriesMatchGetifaddrs)
{
    const auto entries = InterfaceList::ipv4_entries();
    ASSERT_TRUE(entries) << entries.error().text;
    std::vector<Ipv4Entry> expected;
    ifaddrs* list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0);
    for (const ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr != nullptr && it->ifa_addr->sa_family == AF_INET) {
            const auto* address = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
            // The address is turned to host byte order, and the flags are cut to 16 bits because
            // the ioctl reports them in a short.
            expected.push_back(
                {it->ifa_name, ntohl(address->sin_addr.s_addr), if_nametoindex(it->ifa_name), it->ifa_flags & 0xFFFFu});
        }
    }
    freeifaddrs(list);
    // Vectors compare element by element, so both listings must also agree in order.
    EXPECT_EQ(*entries, expected);
    const auto lo = std::find_if(entries->begin(), entries->end(), [](const Ipv4Entry& e) { return e.name == "lo"; });
    ASSERT_NE(lo, entries->end());
    EXPECT_EQ(lo->address, 0x7F000001u);
    // The lowest flag bit is IFF_UP.
    EXPECT_EQ(lo->flags & 0x1u, 0x1u);
}

} // namespace
} // namespace platform::darwin
