#include "vpn_bypass.h"

#include "config/option_scopes.h"
#include "isolated_test.h"

#include <gtest/gtest.h>

namespace qel_common::vpn_bypass {
namespace {

namespace asio = boost::asio;

using VpnBypassUnit = testing::IsolatedTest;

std::optional<asio::ip::address_v4> applies(const char* address)
{
    return vpn_bypass_applies({asio::ip::make_address(address), 21116});
}

TEST_F(VpnBypassUnit, AppliesToPublicIpv4Only)
{
    for (const char* address : {"10.0.0.1", "100.64.0.1", "100.127.255.255", "127.0.0.1", "169.254.1.1", "172.16.0.1",
                                "172.31.255.255", "192.168.1.1", "198.18.0.1", "198.19.255.255", "0.1.2.3", "224.0.0.1",
                                "240.0.0.1", "255.255.255.255", "2001:db8::1", "::ffff:203.0.113.10", "::1"}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(applies(address), std::nullopt);
    }
    for (const char* address : {"100.63.255.255", "100.128.0.1", "172.15.0.1", "172.32.0.1", "192.169.0.1",
                                "198.17.0.1", "198.20.0.1", "169.253.0.1", "203.0.113.10"}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(applies(address), asio::ip::make_address_v4(address));
    }
}

TEST_F(VpnBypassUnit, OptionsThatTurnItOff)
{
    for (const char* value : {"n", "No", "", "Y"}) {
        SCOPED_TRACE(value);
        config::set_option("enable-vpn-bypass", value);
        EXPECT_TRUE(vpn_bypass_enabled());
        EXPECT_TRUE(applies("203.0.113.10"));
    }
    config::set_option("enable-vpn-bypass", "N");
    EXPECT_FALSE(vpn_bypass_enabled());
    EXPECT_EQ(applies("203.0.113.10"), std::nullopt);
    config::set_option("enable-vpn-bypass", "");

    config::set_option("allow-websocket", "y");
    EXPECT_TRUE(vpn_bypass_enabled());
    config::set_option("allow-websocket", "Y");
    EXPECT_FALSE(vpn_bypass_enabled());
    config::set_option("allow-websocket", "");

    config::set_socks_settings(config::Socks5Server{"socks5://192.0.2.7:1080", "", ""});
    EXPECT_FALSE(vpn_bypass_enabled());
    EXPECT_EQ(applies("203.0.113.10"), std::nullopt);
}

} // namespace
} // namespace qel_common::vpn_bypass
