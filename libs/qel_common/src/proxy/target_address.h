#pragma once

// TargetAddress: what a proxy is asked to reach, read from a "host:port" target text.

#include "proxy_error.h"

#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace qel_common::proxy {

struct DomainTarget
{
    std::string host;
    std::uint16_t port = 0;
    bool operator==(const DomainTarget&) const = default;
};

using TargetAddress = std::variant<boost::asio::ip::tcp::endpoint, DomainTarget>;

// An IPv4 address or a bracketed IPv6 address with a port gives an IP target; any other text is
// split at its last ':' into a domain of at most 255 bytes and a port.
ProxyResult<TargetAddress> parse_target_address(std::string_view text);

// The host as a proxy request writes it (IPv6 in brackets) and the port.
std::pair<std::string, std::uint16_t> target_host_port(const TargetAddress& target);

// "192.0.2.1:80", "[2001:db8::1]:80".
std::string endpoint_text(const boost::asio::ip::tcp::endpoint& endpoint);

} // namespace qel_common::proxy
