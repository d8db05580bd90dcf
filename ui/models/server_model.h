#pragma once

// The controlled side's state of the connection-manager window. Here: the service start of the
// main window, the hide flag read from the core at connection-manager start, and the own ID field.

#include <rx.h>
#include <task.h>

#include <string>

namespace ui {

class UiInstance;

class ServerModel
{
public:
    // Marks the local service running; asking the core to start it comes with the server work.
    void startService() { serviceStarted = true; }

    // Reads the own ID again; the field changes (and notifies) only when the ID did.
    Task<void> fetchID(UiInstance& instance);

    bool serviceStarted = false;
    // While set, a non-empty client list does not show the connection-manager window.
    bool hideCm = false;
    // The own ID field's text, grouped in threes ("123 456 789"); empty until the first read.
    Rx<std::string> serverId;
};

} // namespace ui
