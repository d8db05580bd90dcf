/*
 * Lets the models call the window shell without knowing it: each call looks up its entry in the
 * instance's registry and does nothing when that is unset.
 */
#include "cm_shell.h"

#include <memory>

namespace ui {

CmShell& cmShell(UiInstance& instance)
{
    auto& registry = instance.registry();
    auto shell = registry.find<CmShell>("cm_shell");
    if (!shell) {
        shell = registry.put("cm_shell", std::make_shared<CmShell>(), true);
    }
    return *shell;
}

Task<void> showCmWindowVia(UiInstance& instance)
{
    // A copy, so the callable outlives the wait even if the entry is replaced meanwhile.
    if (auto show = cmShell(instance).showCmWindow) {
        co_await show();
    }
}

Task<void> hideCmWindowVia(UiInstance& instance)
{
    if (auto hide = cmShell(instance).hideCmWindow) {
        co_await hide();
    }
}

void windowOnTopVia(UiInstance& instance, std::optional<int> windowId)
{
    if (auto& onTop = cmShell(instance).windowOnTop) {
        onTop(windowId);
    }
}

} // namespace ui
