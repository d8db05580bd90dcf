#pragma once

// The kinds of connection a session makes, and the two numberings the core and the audit server
// know them by.

namespace helpers {

enum class ConnType
{
    RemoteDesktop,
    FileTransfer,
    PortForward,
    Rdp,
    ViewCamera,
    Terminal,
};

// What peerGetSessionsCount takes: the index in the order above; the core numbers them alike.
inline int connTypeIndex(ConnType type)
{
    return static_cast<int>(type);
}

// What the audit query sends: 0, 1, 2 for port forward and RDP, 3, 4; any other 0.
inline int auditConnType(ConnType type)
{
    switch (type) {
    case ConnType::RemoteDesktop:
        return 0;
    case ConnType::FileTransfer:
        return 1;
    case ConnType::PortForward:
    case ConnType::Rdp:
        return 2;
    case ConnType::ViewCamera:
        return 3;
    case ConnType::Terminal:
        return 4;
    }
    return 0;
}

} // namespace helpers
