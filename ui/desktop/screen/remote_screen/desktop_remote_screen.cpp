/*
 * Prepares input-source handling, then fills the remote-desktop window with a connection tab page
 * over a copy of the launch parameters.
 */
#include "desktop_remote_screen.h"

#include "connection_tab_page.h"

#include <platform_ffi.h>
#include <state_global.h>

#include <ui_log.h>

#include <QVBoxLayout>

namespace ui {

DesktopRemoteScreen::DesktopRemoteScreen(UiInstance& instance, const nlohmann::ordered_json& launchMap, QWidget* parent)
    : QWidget(parent)
{
    setObjectName("desktopRemoteScreen");
    // A failure is only logged: the window still opens and the steps below run regardless.
    if (auto done = callCore(instance, [](auto& core) { return core.mainInitInputSource(); }); !done) {
        log::warn("ui::remote_window", "mainInitInputSource failed: " + done.error().message);
    }
    stateGlobal(instance).getInputSource(true);
    nlohmann::ordered_json params = launchMap.is_object() ? launchMap : nlohmann::ordered_json::object();
    // Overwrites a "windowId" in the launch data; -1 means the instance has none.
    params["windowId"] = instance.windowId.value_or(-1);
    m_tabPage = new ConnectionTabPage(instance, params, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabPage);
}

} // namespace ui
