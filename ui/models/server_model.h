#pragma once

// The controlled side's state of the connection-manager window. Here: the service start of the
// main window and the hide flag read from the core at connection-manager start.

namespace ui {

class ServerModel
{
public:
    // Marks the local service running; asking the core to start it comes with the server work.
    void startService() { serviceStarted = true; }

    bool serviceStarted = false;
    // While set, a non-empty client list does not show the connection-manager window.
    bool hideCm = false;
};

} // namespace ui
