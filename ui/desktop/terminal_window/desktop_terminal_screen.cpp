/*
 * Gives the terminal window its root widget: a copy of the launch arguments, with the window id
 * added, goes to a tab page that fills the window without margins.
 */
#include "desktop_terminal_screen.h"

#include "terminal_tab_page.h"

#include <QVBoxLayout>

namespace ui {

DesktopTerminalScreen::DesktopTerminalScreen(UiInstance& instance, const nlohmann::ordered_json& launchMap,
                                             QWidget* parent)
    : QWidget(parent)
{
    setObjectName("desktopTerminalScreen");
    // Launch data that is no JSON object is replaced by an empty one, because setting a named key
    // on an array or a string throws.
    nlohmann::ordered_json params = launchMap.is_object() ? launchMap : nlohmann::ordered_json::object();
    params["windowId"] = instance.windowId.value_or(-1);
    m_tabPage = new TerminalTabPage(instance, std::move(params), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabPage);
}

} // namespace ui
