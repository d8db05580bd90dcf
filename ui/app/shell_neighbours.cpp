#include "shell_neighbours.h"

#include "refresh_wrapper.h"

#include <state_global.h>
#include <translate_options.h>

#include <ui_log.h>

namespace ui {

void checkUpdate(UiInstance& instance)
{
    startupTrace(instance).steps.push_back("checkUpdate");
}

void updateSystemWindowTheme(UiInstance& instance)
{
    startupTrace(instance).steps.push_back("updateSystemWindowTheme");
}

Task<void> useMacUnifiedTitleBar(UiInstance& instance)
{
    startupTrace(instance).steps.push_back("useMacUnifiedTitleBar");
    co_return;
}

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
}

Task<bool> initUniLinks(UiInstance&)
{
    co_return false;
}

bool handleUriLink(UiInstance&, const std::vector<std::string>&)
{
    return false;
}

void listenUniLinks(UiInstance& instance, bool handleByUi)
{
    startupTrace(instance).steps.push_back(std::string("listenUniLinks ") + (handleByUi ? "true" : "false"));
}

void windowOnTop(UiInstance& instance, std::optional<int> windowId)
{
    log::info("ui::app", "Bring window '" + (windowId ? std::to_string(*windowId) : std::string("null")) + "' on top");
    if (windowId) {
        instance.host().multiWindow().focus(*windowId);
        instance.host().multiWindow().show(*windowId);
        instance.host().multiWindow().invoke(0, "show", nlohmann::ordered_json{{"id", *windowId}},
                                             instance.windowId.value_or(0), nullptr);
        return;
    }
    auto& control = instance.mainWindowControl();
    if (stateGlobal(instance).isMinimized) {
        control.restore();
    }
    control.show();
    control.focus();
    registerActiveWindow(instance, 0);
}

void DraggablePositions::load(UiInstance& instance)
{
    startupTrace(instance).steps.push_back("DraggablePositions.load");
}

} // namespace ui
