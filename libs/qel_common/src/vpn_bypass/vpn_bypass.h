#pragma once

// The VPN-bypass hook of the TCP connectors and the HTTP clients: a decision per destination,
// pinning a socket to the chosen physical interface, and forgetting a decision after a failed
// connect. The default is the bypass itself (bypass_decision.h); tests install a scripted one.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qel_common::vpn_bypass {

struct BypassChoice
{
    std::string name;
    std::vector<std::uint32_t> addresses; // usable IPv4 addresses, in interface-list order
    std::uint32_t index = 0;
    bool operator==(const BypassChoice&) const = default;
};

class BypassHook
{
public:
    virtual ~BypassHook() = default;
    virtual boost::asio::awaitable<std::optional<BypassChoice>>
    worker_run(boost::asio::ip::tcp::endpoint destination) = 0;
    virtual void pin(const BypassChoice& choice, int socket, const boost::asio::ip::tcp::endpoint& local) = 0;
    virtual bool forget(const boost::asio::ip::tcp::endpoint& destination) = 0;
};

// False when "enable-vpn-bypass" is exactly "N", a proxy is configured or "allow-websocket" is
// exactly "Y"; true otherwise ("n", "No" and "" leave it on).
bool vpn_bypass_enabled();
// The destination's IPv4 address when the bypass applies to it: a public IPv4 address (not
// 0/8, 10/8, 100.64/10, 127/8, 169.254/16, 172.16/12, 192.168/16, 198.18/15, 224/4 and above)
// while the bypass is enabled. The options are read only for addresses that pass.
std::optional<boost::asio::ip::address_v4> vpn_bypass_applies(const boost::asio::ip::tcp::endpoint& destination);

// nullptr restores the bypass itself.
void set_bypass_hook(std::shared_ptr<BypassHook> hook);

boost::asio::awaitable<std::optional<BypassChoice>> vpn_bypass_worker_run(boost::asio::ip::tcp::endpoint destination);
// Pins only for a local address of 0.0.0.0 or one of the choice's; never an IPv6 socket. A
// failure is a warning and the socket goes on unpinned.
void pin_socket_to_interface(const BypassChoice& choice, int socket, const boost::asio::ip::tcp::endpoint& local);
// True when a decision that had reached the server was removed.
bool vpn_bypass_forget(const boost::asio::ip::tcp::endpoint& destination);

} // namespace qel_common::vpn_bypass
