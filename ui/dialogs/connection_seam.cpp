/*
 * Logs and counts each request to close the session tab, then runs the installed close; without
 * one, the count alone changes.
 */
#include "connection_seam.h"

#include <ui_log.h>

namespace ui {

ClosedConnections& closedConnections(UiInstance& instance)
{
    return instance.registry().permanent<ClosedConnections>();
}

void closeConnection(UiInstance& instance)
{
    log::info("ui::dialogs", "closeConnection: the selected session tab");
    auto& closed = closedConnections(instance);
    ++closed.count;
    if (closed.close) {
        closed.close();
    }
}

} // namespace ui
