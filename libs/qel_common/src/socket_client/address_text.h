#pragma once

// Address texts of rendezvous servers: "host", "host:port", a bare IPv6 address or a bracketed
// one with a port. Pure text functions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qel_common::socket_client {

inline constexpr std::uint16_t kDefaultRendezvousPort = 21116;

enum class Ipv6Literal
{
    None,
    Bare,      // "2001:db8::1"
    Bracketed, // "[2001:db8::1]:21116"
};

// Bare when inet_pton(AF_INET6) accepts the whole text; bracketed when it is "[" + such a text +
// "]:" + decimal digits.
Ipv6Literal is_ipv6_literal(std::string_view text);

// "host:21116" + offset; the text unchanged when it has no usable port or the sum leaves 1..65535.
std::string add_port_offset(std::string_view address, std::int32_t offset);

// The connect target: a bare IPv6 address in brackets with the default port, a text without a
// port with ":21116", anything else unchanged.
std::string host_with_default_port(std::string_view address);

// A decimal port of 0..65535 with an optional leading "+".
std::optional<std::uint16_t> parse_port(std::string_view text);

struct HostPort
{
    std::string host; // an IPv6 address without its brackets
    std::int32_t port = 0;
    bool operator==(const HostPort&) const = default;
};

// "host:port" or "[v6]:port" as host and port; none without a port of 1..2147483647 (digits
// after an optional "+"), an empty host, or a host with a ":" outside brackets.
std::optional<HostPort> split_host_port(std::string_view text);

} // namespace qel_common::socket_client
