#pragma once

// The window kind a UI instance opens its global event stream with.

#include <cstdint>
#include <string>

namespace bridge {

enum class AppKind
{
    Main, // also the install and update-installed pages
    ConnectionManager,
    RemoteDesktop,
    FileTransfer,
    ViewCamera,
    PortForward,
    Terminal,
};

// "main", "cm", "remote," + window id, "file transfer", "view camera", "port forward", "terminal".
std::string appType(AppKind kind, std::int64_t windowId = 0);

} // namespace bridge
