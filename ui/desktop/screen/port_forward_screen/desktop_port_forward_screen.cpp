/*
 * Builds the port-forward window's root widget: it copies the launch object, stamps the window id
 * into it and fills itself with one tab page.
 */
#include "desktop_port_forward_screen.h"

#include "port_forward_tab_page.h"

#include <QVBoxLayout>

namespace ui {

DesktopPortForwardScreen::DesktopPortForwardScreen(UiInstance& instance, const nlohmann::ordered_json& launchMap,
                                                   std::function<void()> reload, QWidget* parent)
    : QWidget(parent)
{
    setObjectName("desktopPortForwardScreen");
    // Anything but an object becomes an empty one, so the keyed assignment below cannot throw.
    nlohmann::ordered_json params = launchMap.is_object() ? launchMap : nlohmann::ordered_json::object();
    params["windowId"] = instance.windowId.value_or(-1);
    m_tabPage = new PortForwardTabPage(instance, std::move(params), std::move(reload), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabPage);
}

} // namespace ui
