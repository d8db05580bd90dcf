#pragma once

// The ICE server list of a peer connection, from the "ice-servers" option: comma-separated
// stun:, stuns:, turn: and turns: URLs. Bad entries are skipped (some with a warning); the
// default STUN servers go in front whenever no STUN entry remains.

#include <string>
#include <string_view>
#include <vector>

namespace qel_common::webrtc {

struct IceServer
{
    std::vector<std::string> urls;
    std::string username;
    std::string credential;

    bool operator==(const IceServer&) const = default;
};

std::vector<IceServer> parse_ice_servers(std::string_view text);

// The default list as "host:port" texts.
std::vector<std::string> default_stun_servers();

} // namespace qel_common::webrtc
