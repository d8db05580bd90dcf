#pragma once

// The port-forward window's root view: its tab page over the launch arguments, with the window
// id added. The window's global session root is in the window's registry for every view below.
// GUI thread.

#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <QWidget>

#include <functional>

namespace ui {

class PortForwardTabPage;

class DesktopPortForwardScreen : public QWidget
{
    Q_OBJECT

public:
    // `reload` rebuilds the window's view tree (the call "rebuild").
    DesktopPortForwardScreen(UiInstance& instance, const nlohmann::ordered_json& launchMap,
                             std::function<void()> reload, QWidget* parent = nullptr);

    PortForwardTabPage& tabPage() const { return *m_tabPage; }

private:
    PortForwardTabPage* m_tabPage;
};

} // namespace ui
