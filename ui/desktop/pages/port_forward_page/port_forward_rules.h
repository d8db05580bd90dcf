#pragma once

// The forwarding rules of a port-forward session as the core keeps them in the peer's stored
// record ("port_forwards"), and the port text the add row accepts. No widgets: the page and the
// decoder's fuzz target share it.

#include <result.h>

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace ui {

// One rule: a local TCP port forwarded to a host and port on the peer's side.
struct PortForward
{
    int localPort = 0;
    std::string remoteHost;
    int remotePort = 0;

    bool operator==(const PortForward&) const = default;
};

inline constexpr int kMaxPort = 65535;

// The rules of a peer record's JSON text, in stored order: its "port_forwards" must be a list of
// [local port, remote host, remote port] with integer ports in 0…65535 and a text host. Anything
// else (no JSON object, no such list, one item of another form) fails as a whole with its reason:
// no list is ever half read.
qel_common::Result<std::vector<PortForward>> decodePortForwards(std::string_view record);

// A port as typed: a decimal number from 0 to 65535 without leading zeros, nothing else.
bool isPortText(const QString& text);

} // namespace ui
