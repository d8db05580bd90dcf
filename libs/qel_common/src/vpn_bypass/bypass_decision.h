#pragma once

// The decision itself. When the route to a public IPv4 destination goes through a virtual adapter
// (any interface but a physical "en*" one without point-to-point), a physical "en*" interface
// that a pinned probe proved to reach the rendezvous server carries the connection instead. The
// outcome is remembered per pair (route interface index, candidate index): `Reached` until
// forgotten, `Failed` for five minutes. On Linux hosts (eth0, wlan0) every adapter counts as
// virtual and none as a candidate, so the bypass acts only where interfaces are named "en*".

#include "vpn_bypass/vpn_bypass.h"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qel_common::vpn_bypass {

inline constexpr std::chrono::seconds kProbeTimeout{3};
inline constexpr std::chrono::seconds kRetryAfter{300};
inline constexpr int kDecideAttempts = 8;

// Interface flags, BSD values (Linux uses the same).
inline constexpr std::uint32_t kFlagUp = 0x1;
inline constexpr std::uint32_t kFlagPointToPoint = 0x10;
inline constexpr std::uint32_t kFlagRunning = 0x40;

struct NetInterface
{
    std::string name;
    std::vector<std::uint32_t> addresses; // in the order they were listed
    std::uint32_t index = 0;
    std::uint32_t flags = 0; // of the first IPv4 entry of the name
};

using PairKey = std::pair<std::uint32_t, std::uint32_t>; // (route index, candidate index)

struct BypassPick
{
    enum class Kind
    {
        None,
        Known,
        NeedsProbe,
    };
    Kind kind = Kind::None;
    BypassChoice choice;
    // NeedsProbe: "'" + candidate + "' instead of '" + route interface + "'", and the pair's key.
    std::string description;
    PairKey key;
};

// The interface list: IPv4 entries grouped by name, in the order first met.
std::vector<NetInterface> net_interfaces();

// Local system calls only: no packet leaves, nothing is probed.
BypassPick vpn_bypass_interface(boost::asio::ip::address_v4 destination);
// Blocking, up to 8 probes of 3 s each: run it on a blocking thread. One decision at a time.
std::optional<BypassChoice> vpn_bypass_decide(boost::asio::ip::address_v4 destination);

// The real parts behind the hook.
void pin_to_choice(const BypassChoice& choice, int socket, const boost::asio::ip::tcp::endpoint& local);
bool forget_reached(const boost::asio::ip::tcp::endpoint& destination);

} // namespace qel_common::vpn_bypass
