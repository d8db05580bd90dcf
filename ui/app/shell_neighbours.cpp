#include "shell_neighbours.h"

#include "refresh_wrapper.h"

#include <state_global.h>
#include <translate_options.h>

#include <ui_log.h>

namespace ui {

void reloadCurrentWindow(UiInstance& instance)
{
    auto* wrapper = instance.hasWindow() ? instance.window()->findChild<RefreshWrapper*>() : nullptr;
    if (!wrapper) {
        log::debug("ui::app", "reload current window failed: no root context");
        return;
    }
    wrapper->rebuild();
}

void reloadAllWindows(UiInstance& instance)
{
    reloadCurrentWindow(instance);
    auto& windows = instance.host().multiWindow();
    const int from = instance.windowId.value_or(0);
    // Not awaited; a window that is gone does not stop the others.
    for (int id : windows.subWindowIds()) {
        // This window has just rebuilt: asking itself again would rebuild it twice.
        if (instance.windowId == id) {
            continue;
        }
        windows.invoke(id, "rebuild", nullptr, from, nullptr);
    }
}

} // namespace ui
