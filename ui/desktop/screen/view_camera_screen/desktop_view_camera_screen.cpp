/*
 * Gives the camera window its root widget: the launch JSON is copied, the window id is written
 * into the copy, and a tab page built from it fills the window edge to edge.
 */
#include "desktop_view_camera_screen.h"

#include "view_camera_tab_page.h"

#include <QVBoxLayout>

namespace ui {

DesktopViewCameraScreen::DesktopViewCameraScreen(UiInstance& instance, const nlohmann::ordered_json& launchMap,
                                                 QWidget* parent)
    : QWidget(parent)
{
    setObjectName("desktopViewCameraScreen");
    nlohmann::ordered_json params = launchMap.is_object() ? launchMap : nlohmann::ordered_json::object();
    // -1 stands for an instance without a window id.
    params["windowId"] = instance.windowId.value_or(-1);
    m_tabPage = new ViewCameraTabPage(instance, params, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabPage);
}

} // namespace ui
