#pragma once

// Closing the selected session tab from a box: the request is recorded here (and logged) so the
// boxes can be tested, then handed to the window's tab frame through the close that start-up
// installs.

#include <ui_instance.h>

#include <functional>

namespace ui {

struct ClosedConnections
{
    int count = 0;
    // The window's real close, which start-up installs.
    std::function<void()> close;
};

void closeConnection(UiInstance& instance);
ClosedConnections& closedConnections(UiInstance& instance);

} // namespace ui
