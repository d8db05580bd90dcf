/*
 * Table-driven tests for the port arithmetic and default port of the address texts, and for how
 * proxy::parse_target_address reads the same kinds of text. Each test loops over its own rows, and
 * SCOPED_TRACE adds the row's name to a failure message. A failed EXPECT lets the later rows run,
 * while a failed ASSERT ends that test.
 */
#include "address_text.h"

#include "proxy/target_address.h"

#include <gtest/gtest.h>

namespace qel_common::socket_client {
namespace {

TEST(TcpConnectAddressText, AddPortOffset)
{
    struct Case
    {
        const char* name;
        const char* address;
        std::int32_t offset;
        const char* expected;
    };
    // Rows that expect their own input back are the refusals. In "port_above_range" the sum,
    // 60000, would be valid, but the starting port is not. The 20-digit port is stopped by the
    // digit limit before any arithmetic. The offset -2147483647 - 1 is the lowest 32-bit value,
    // written as a difference because 2147483648 does not fit an int; added to 80 it must give a
    // negative sum, not wrap around.
    const Case cases[] = {
        {"ipv4_down_one", "192.0.2.1:21116", -1, "192.0.2.1:21115"},
        {"name_down_two", "rs.example:21116", -2, "rs.example:21114"},
        {"bracketed_ipv6", "[2001:db8::1]:21116", -2, "[2001:db8::1]:21114"},
        {"bracketed_loopback", "[::1]:21116", -1, "[::1]:21115"},
        {"bare_ipv6_unchanged", "2001:db8::1", -1, "2001:db8::1"},
        {"bare_loopback_unchanged", "::1", -1, "::1"},
        {"hex_name_with_port_is_no_ipv6", "cafe:8080", 1, "cafe:8081"},
        {"no_port", "192.0.2.1", -1, "192.0.2.1"},
        {"port_zero", "h:0", 1, "h:0"},
        {"port_not_numeric", "h:abc", -1, "h:abc"},
        {"port_with_plus", "h:+100", 1, "h:101"},
        {"port_with_minus", "h:-100", 1, "h:-100"},
        {"two_colons_not_ipv6", "a:b:3", 1, "a:b:3"},
        {"sum_zero", "h:1", -1, "h:1"},
        {"sum_above_range", "h:65535", 1, "h:65535"},
        {"port_above_range", "h:70000", -10000, "h:70000"},
        {"huge_port_no_overflow", "h:99999999999999999999", -1, "h:99999999999999999999"},
        {"large_negative_offset", "h:80", -2147483647 - 1, "h:80"},
        {"bracketed_bad_port", "[::1]:x", -1, "[::1]:x"},
        {"empty", "", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(add_port_offset(c.address, c.offset), c.expected);
    }
}

TEST(TcpConnectAddressText, HostWithDefaultPort)
{
    struct Case
    {
        const char* name;
        const char* address;
        const char* expected;
    };
    // The "cafe" rows consist of hex digits and a colon, yet two groups without "::" are no IPv6
    // address, so they count as a host with a port. The mapped address ends in dotted IPv4 form
    // and is still IPv6, so it gets brackets.
    const Case cases[] = {
        {"name", "host", "host:21116"},
        {"name_with_port", "host:80", "host:80"},
        {"ipv4", "192.0.2.1", "192.0.2.1:21116"},
        {"bare_ipv6", "fe80::1", "[fe80::1]:21116"},
        {"bare_loopback", "::1", "[::1]:21116"},
        {"bracketed_with_port", "[fe80::1]:8080", "[fe80::1]:8080"},
        {"hex_name_with_short_port", "cafe:8080", "cafe:8080"},
        {"hex_name_with_long_port", "cafe:21116", "cafe:21116"},
        {"ipv4_mapped", "::ffff:192.0.2.1", "[::ffff:192.0.2.1]:21116"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host_with_default_port(c.address), c.expected);
    }
}

TEST(TcpConnectAddressText, TargetParse)
{
    using proxy::DomainTarget;
    using proxy::TargetAddress;
    namespace ip = boost::asio::ip;
    struct Case
    {
        const char* name;
        // An owning string, because the rows at the domain length limit build their texts at run
        // time and a pointer into those temporaries would dangle.
        std::string text;
        std::optional<TargetAddress> expected; // none: the error text below
        const char* error = "";
    };
    // The limits are tested from both sides: a domain of 255 bytes passes and one of 256 fails
    // with its own message. Port 0 is accepted here, whereas add_port_offset leaves "h:0" alone.
    // "127.1" must stay a name, although some older address parsers read it as 127.0.0.1.
    const Case cases[] = {
        {"ipv4", "192.0.2.9:21116", TargetAddress{ip::tcp::endpoint(ip::make_address("192.0.2.9"), 21116)}},
        {"bracketed_ipv6", "[2001:db8::1]:21116",
         TargetAddress{ip::tcp::endpoint(ip::make_address("2001:db8::1"), 21116)}},
        {"domain", "name:21116", TargetAddress{DomainTarget{"name", 21116}}},
        {"port_with_plus", "name:+80", TargetAddress{DomainTarget{"name", 80}}},
        {"port_zero", "name:0", TargetAddress{DomainTarget{"name", 0}}},
        {"short_ipv4_is_a_name", "127.1:80", TargetAddress{DomainTarget{"127.1", 80}}},
        {"no_port", "name", std::nullopt, "Target parse error: Target address is invalid: invalid address format"},
        {"bad_port", "name:x", std::nullopt, "Target parse error: Target address is invalid: invalid address format"},
        {"port_too_large", "name:65536", std::nullopt,
         "Target parse error: Target address is invalid: invalid address format"},
        {"negative_port", "name:-1", std::nullopt,
         "Target parse error: Target address is invalid: invalid address format"},
        {"bare_ipv6", "2001:db8::1", std::nullopt,
         "Target parse error: Target address is invalid: invalid address format"},
        {"domain_255_bytes", std::string(255, 'a') + ":1", TargetAddress{DomainTarget{std::string(255, 'a'), 1}}},
        {"domain_256_bytes", std::string(256, 'a') + ":1", std::nullopt,
         "Target parse error: Target address is invalid: overlong domain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = proxy::parse_target_address(c.text);
        if (c.expected) {
            // ASSERT rather than EXPECT, since reading the value of a failed result on the next
            // line would be invalid; the other branch guards error() in the same way.
            ASSERT_TRUE(parsed.has_value()) << parsed.error().text();
            EXPECT_EQ(*parsed, *c.expected);
        } else {
            ASSERT_FALSE(parsed.has_value());
            EXPECT_EQ(parsed.error().text(), c.error);
        }
    }
}

} // namespace
} // namespace qel_common::socket_client
