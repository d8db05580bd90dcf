/*
 * Sorts an address text into bare IPv6, bracketed IPv6 with a port, or neither, then cuts or
 * extends it at the port. The public functions that handle whole addresses ask is_ipv6_literal for
 * the shape first, because the colons of an IPv6 address would otherwise pass for port separators.
 * Nothing is shared between calls. The two functions that return an address give an unusable text
 * back unchanged, while the parsers return nullopt.
 */
#include "address_text.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>

namespace qel_common::socket_client {

namespace {

bool all_digits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool inet6_accepts(std::string_view text)
{
    // INET6_ADDRSTRLEN is 46 and counts the terminating NUL, so the longest text let through has
    // 45 characters.
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) {
        return false;
    }
    // inet_pton reads up to a NUL, which a string_view need not have.
    const std::string copy(text);
    in6_addr address{};
    return inet_pton(AF_INET6, copy.c_str(), &address) == 1;
}

// An optional "+" and decimal digits, in 64 bits so that no sum overflows.
std::optional<std::int64_t> parse_signed_port(std::string_view text)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    // Ten digits are enough for INT32_MAX and stay far below the 64-bit limit. Leading zeros count
    // towards the ten; a lone "+" is empty by now and fails all_digits.
    if (!all_digits(text) || text.size() > 10) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<std::string> offset_port(std::string_view port_text, std::int32_t offset)
{
    const auto port = parse_signed_port(port_text);
    // The port is checked before the offset is added, so 70000 with -10000 is refused although
    // 60000 would fit.
    if (!port || *port < 1 || *port > 65535) {
        return std::nullopt;
    }
    const std::int64_t sum = *port + offset;
    if (sum < 1 || sum > 65535) {
        return std::nullopt;
    }
    return std::to_string(sum);
}

} // namespace

Ipv6Literal is_ipv6_literal(std::string_view text)
{
    if (inet6_accepts(text)) {
        return Ipv6Literal::Bare;
    }
    if (!text.starts_with('[')) {
        return Ipv6Literal::None;
    }
    const auto close = text.find("]:");
    if (close == std::string_view::npos) {
        return Ipv6Literal::None;
    }
    // In "[::1]:80" close is 4, so the address is the 3 characters from 1 and the port starts at
    // 6. The port's range is not checked here.
    if (inet6_accepts(text.substr(1, close - 1)) && all_digits(text.substr(close + 2))) {
        return Ipv6Literal::Bracketed;
    }
    return Ipv6Literal::None;
}

std::string add_port_offset(std::string_view address, std::int32_t offset)
{
    switch (is_ipv6_literal(address)) {
    case Ipv6Literal::Bare:
        return std::string(address);
    case Ipv6Literal::Bracketed: {
        const auto close = address.find("]:");
        if (const auto port = offset_port(address.substr(close + 2), offset)) {
            return std::string(address.substr(0, close)) + "]:" + *port;
        }
        return std::string(address);
    }
    case Ipv6Literal::None:
        break;
    }
    const auto colon = address.find(':');
    // Exactly one colon is required: "a:b:3" leaves open where the host ends.
    if (colon == std::string_view::npos || address.find(':', colon + 1) != std::string_view::npos) {
        return std::string(address);
    }
    if (const auto port = offset_port(address.substr(colon + 1), offset)) {
        return std::string(address.substr(0, colon)) + ":" + *port;
    }
    return std::string(address);
}

std::string host_with_default_port(std::string_view address)
{
    const auto port = std::to_string(kDefaultRendezvousPort);
    switch (is_ipv6_literal(address)) {
    case Ipv6Literal::Bare:
        return "[" + std::string(address) + "]:" + port;
    case Ipv6Literal::Bracketed:
        return std::string(address);
    case Ipv6Literal::None:
        break;
    }
    if (address.find(':') != std::string_view::npos) {
        return std::string(address);
    }
    return std::string(address) + ":" + port;
}

std::optional<std::uint16_t> parse_port(std::string_view text)
{
    const auto value = parse_signed_port(text);
    // Zero passes here, unlike in offset_port. No minus sign gets through parse_signed_port, so
    // the upper bound alone makes the cast exact.
    if (!value || *value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*value);
}

std::optional<HostPort> split_host_port(std::string_view text)
{
    std::string_view host;
    std::string_view port;
    if (is_ipv6_literal(text) == Ipv6Literal::Bracketed) {
        const auto close = text.find("]:");
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const auto colon = text.rfind(':');
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        // The last colon was taken as the separator, so "::1" arrives here with host ":" and is
        // refused.
        if (host.find(':') != std::string_view::npos) {
            return std::nullopt;
        }
    }
    const auto number = parse_signed_port(port);
    // The bound is that of the int32 field, not of a TCP port: "h:70000" yields 70000.
    if (!number || *number < 1 || *number > INT32_MAX || host.empty()) {
        return std::nullopt;
    }
    return HostPort{std::string(host), static_cast<std::int32_t>(*number)};
}

} // namespace qel_common::socket_client
