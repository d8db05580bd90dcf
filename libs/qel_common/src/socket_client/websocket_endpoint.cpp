#include "websocket_endpoint.h"

#include "config/option_scopes.h"
#include "config/rendezvous_server.h"
#include "socket_client/address_text.h"

#include <cstdint>
#include <regex>

namespace qel_common::socket_client {

namespace {

// A dotted IPv4 address with an optional port, the whole text.
bool is_ipv4_literal(std::string_view text)
{
    static const std::regex pattern(
        R"(^(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.)"
        R"((?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)(:\d+)?$)");
    return std::regex_match(text.begin(), text.end(), pattern);
}

std::int64_t rendezvous_port()
{
    const auto server = split_host_port(config::rendezvous_server_choice());
    return server ? server->port : kDefaultRendezvousPort;
}

bool api_server_is_https()
{
    return config::get_option("api-server").starts_with("https");
}

} // namespace

std::string websocket_endpoint(std::string_view endpoint)
{
    if (config::get_option("allow-websocket") != "Y") {
        return std::string(endpoint);
    }
    if (endpoint.empty() || endpoint.starts_with("ws://") || endpoint.starts_with("wss://")) {
        return std::string(endpoint);
    }
    const auto host_port = split_host_port(endpoint);
    if (!host_port) {
        return std::string(endpoint);
    }
    // In 64 bits: a port near the top of the range gives a sum past it, written as it is, and the
    // connect then fails.
    const std::int64_t port = host_port->port;
    const std::int64_t rendezvous = rendezvous_port();
    const bool rendezvous_service = port == rendezvous || port == rendezvous - 1;
    const std::int64_t websocket_port = rendezvous_service ? rendezvous + 2 : port + 2;
    if (is_ipv4_literal(endpoint) || is_ipv6_literal(endpoint) == Ipv6Literal::Bracketed) {
        // The address exactly as the endpoint writes it, brackets included; never a path.
        const auto address = endpoint.substr(0, endpoint.rfind(':'));
        return "ws://" + std::string(address) + ":" + std::to_string(websocket_port);
    }
    const char* scheme = api_server_is_https() ? "wss://" : "ws://";
    const char* path = rendezvous_service ? "/ws/id" : "/ws/relay";
    return scheme + host_port->host + path;
}

} // namespace qel_common::socket_client
