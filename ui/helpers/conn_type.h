#pragma once

// The kinds of connection a session makes, their text form, and the two numberings the core and
// the audit server know them by.

#include <string_view>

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

// "ConnType." and the member's name as the sessions' logs and tags know it: RemoteDesktop is
// "ConnType.defaultConn", FileTransfer "ConnType.fileTransfer", …
inline std::string_view connTypeText(ConnType type)
{
    switch (type) {
    case ConnType::RemoteDesktop:
        return "ConnType.defaultConn";
    case ConnType::FileTransfer:
        return "ConnType.fileTransfer";
    case ConnType::PortForward:
        return "ConnType.portForward";
    case ConnType::Rdp:
        return "ConnType.rdp";
    case ConnType::ViewCamera:
        return "ConnType.viewCamera";
    case ConnType::Terminal:
        return "ConnType.terminal";
    }
    return "ConnType.defaultConn";
}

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
