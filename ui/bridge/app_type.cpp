/*
 * Turns a window kind into its event stream's name; the window id counts for RemoteDesktop alone,
 * so id 3 gives "remote,3".
 */
#include "app_type.h"

namespace bridge {

std::string appType(AppKind kind, std::int64_t windowId)
{
    switch (kind) {
    case AppKind::Main:
        return "main";
    case AppKind::ConnectionManager:
        return "cm";
    case AppKind::RemoteDesktop:
        return "remote," + std::to_string(windowId);
    case AppKind::FileTransfer:
        return "file transfer";
    case AppKind::ViewCamera:
        return "view camera";
    case AppKind::PortForward:
        return "port forward";
    case AppKind::Terminal:
        return "terminal";
    }
    // Reached just by a value outside the enumerators.
    return "main";
}

} // namespace bridge
