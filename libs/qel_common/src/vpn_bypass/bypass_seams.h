#pragma once

// The system calls the VPN bypass makes, each behind an interface that tests replace: finding the
// local address of the system's route, pinning a socket to an interface, and the pinned probe
// connect. On a Mac pinning is IP_BOUND_IF by index; here SO_BINDTODEVICE by name, which needs a
// route through that interface (Linux routes are not scoped per interface).

#include "result.h"
#include "vpn_bypass/vpn_bypass.h"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <memory>
#include <optional>

namespace qel_common::vpn_bypass {

class RouteProbe
{
public:
    virtual ~RouteProbe() = default;
    // The local address of a UDP socket bound to 0.0.0.0:0 and connected to the destination at
    // port 9 (no packet is sent); none on any error or for a local address that is not IPv4.
    virtual std::optional<boost::asio::ip::address_v4>
    local_address_towards(boost::asio::ip::address_v4 destination) = 0;
};

class SocketPinner
{
public:
    virtual ~SocketPinner() = default;
    virtual Result<void> pin(int socket, const BypassChoice& choice) = 0;
};

class ProbeConnector
{
public:
    virtual ~ProbeConnector() = default;
    // A TCP connect to `server` pinned to the choice's interface within `timeout`, the socket
    // closed after it; nothing is sent. "connection timed out", "no error set after POLLHUP" or
    // the system's text on failure.
    virtual Result<void> connect(const BypassChoice& choice, const boost::asio::ip::tcp::endpoint& server,
                                 std::chrono::milliseconds timeout) = 0;
};

std::shared_ptr<RouteProbe> route_probe();
std::shared_ptr<SocketPinner> socket_pinner();
std::shared_ptr<ProbeConnector> probe_connector();
// nullptr restores the system's.
void set_route_probe(std::shared_ptr<RouteProbe> replacement);
void set_socket_pinner(std::shared_ptr<SocketPinner> replacement);
void set_probe_connector(std::shared_ptr<ProbeConnector> replacement);

} // namespace qel_common::vpn_bypass
