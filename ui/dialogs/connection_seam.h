#pragma once

// Closing the selected session tab from a box. The tab frame does it once it exists; until then
// the request is recorded here (and logged) so the boxes can be tested.

#include <ui_instance.h>

namespace ui {

struct ClosedConnections
{
    int count = 0;
};

void closeConnection(UiInstance& instance);
ClosedConnections& closedConnections(UiInstance& instance);

} // namespace ui
