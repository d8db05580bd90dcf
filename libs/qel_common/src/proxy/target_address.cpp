#include "target_address.h"

#include "socket_client/address_text.h"

namespace qel_common::proxy {

namespace asio = boost::asio;

namespace {

ProxyConnectError invalid(std::string_view reason)
{
    return ProxyConnectError::target_parse("Target address is invalid: " + std::string(reason));
}

} // namespace

ProxyResult<TargetAddress> parse_target_address(std::string_view text)
{
    if (socket_client::is_ipv6_literal(text) == socket_client::Ipv6Literal::Bracketed) {
        const auto close = text.find("]:");
        const auto port = socket_client::parse_port(text.substr(close + 2));
        if (!port) {
            return invalid("invalid address format");
        }
        boost::system::error_code ec;
        const auto address = asio::ip::make_address_v6(std::string(text.substr(1, close - 1)), ec);
        return TargetAddress{asio::ip::tcp::endpoint(address, *port)};
    }
    // A bare IPv6 address has no port to split off.
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || socket_client::is_ipv6_literal(text) != socket_client::Ipv6Literal::None) {
        return invalid("invalid address format");
    }
    const auto host = text.substr(0, colon);
    const auto port = socket_client::parse_port(text.substr(colon + 1));
    if (!port) {
        return invalid("invalid address format");
    }
    boost::system::error_code ec;
    const auto v4 = asio::ip::make_address_v4(std::string(host), ec);
    if (!ec) {
        return TargetAddress{asio::ip::tcp::endpoint(v4, *port)};
    }
    if (host.size() > 255) {
        return invalid("overlong domain");
    }
    return TargetAddress{DomainTarget{std::string(host), *port}};
}

std::string endpoint_text(const asio::ip::tcp::endpoint& endpoint)
{
    const auto address = endpoint.address();
    const auto port = std::to_string(endpoint.port());
    if (address.is_v6()) {
        return "[" + address.to_string() + "]:" + port;
    }
    return address.to_string() + ":" + port;
}

std::pair<std::string, std::uint16_t> target_host_port(const TargetAddress& target)
{
    if (const auto* domain = std::get_if<DomainTarget>(&target)) {
        return {domain->host, domain->port};
    }
    const auto& endpoint = std::get<asio::ip::tcp::endpoint>(target);
    const auto address = endpoint.address();
    return {address.is_v6() ? "[" + address.to_string() + "]" : address.to_string(), endpoint.port()};
}

} // namespace qel_common::proxy
