#pragma once

// The camera window's root view: the camera tab page over the launch parameters, with the window
// id added. The session models of the window's own root (FfiModel, ImageModel, CursorModel,
// CanvasModel) are the instance's window-wide root (`globalFFI`), which every view of the window
// finds in the registry. GUI thread.

#include <ui_instance.h>

#include <QWidget>

#include <nlohmann/json.hpp>

namespace ui {

class ViewCameraTabPage;

class DesktopViewCameraScreen : public QWidget
{
    Q_OBJECT

public:
    DesktopViewCameraScreen(UiInstance& instance, const nlohmann::ordered_json& launchMap, QWidget* parent = nullptr);

    ViewCameraTabPage& tabPage() const { return *m_tabPage; }

private:
    ViewCameraTabPage* m_tabPage;
};

} // namespace ui
