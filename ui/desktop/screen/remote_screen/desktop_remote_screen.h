#pragma once

// The remote-desktop window's root view: it prepares the local input-source handling once per
// window and shows the connection tab page over the launch parameters, with the window id added.
// The session models of the window's own root (FfiModel, ImageModel, CursorModel, CanvasModel)
// are the instance's window-wide root (`globalFFI`), which every view of the window finds in the
// registry. GUI thread.

#include <ui_instance.h>

#include <QWidget>

#include <nlohmann/json.hpp>

namespace ui {

class ConnectionTabPage;

class DesktopRemoteScreen : public QWidget
{
    Q_OBJECT

public:
    DesktopRemoteScreen(UiInstance& instance, const nlohmann::ordered_json& launchMap, QWidget* parent = nullptr);

    ConnectionTabPage& tabPage() const { return *m_tabPage; }

private:
    ConnectionTabPage* m_tabPage;
};

} // namespace ui
