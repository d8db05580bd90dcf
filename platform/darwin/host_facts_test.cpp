#include "account_db.h"
#include "host_info.h"
#include "interface_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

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
    EXPECT_EQ(lo->address, std::vector<std::uint8_t>(6, 0));
}

} // namespace
} // namespace platform::darwin
