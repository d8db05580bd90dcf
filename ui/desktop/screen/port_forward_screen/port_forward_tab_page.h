#pragma once

// The port-forward window's content: the tab frame with one tab per peer (key and label the peer
// id), each a PortForwardPage in tunnel or RDP mode, and the window's inter-window calls. A peer
// that has a tab gets no second one, whatever mode is asked. The close button clears every tab
// without asking; the window closes with its last removed tab. GUI thread.

#include <desktop_tab.h>
#include <desktop_tab_controller.h>
#include <port_forward_page.h>
#include <task.h>
#include <ui_instance.h>

#include <nlohmann/json.hpp>

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

// The page arguments of launch parameters or of a "new_port_forward" argument: none unless it is
// a JSON object with a text "id". Absent or null optional keys stay absent; an "isRDP" that is
// missing or not a boolean is tunnel mode, logged.
std::optional<PortForwardPageArgs> portForwardArgs(const nlohmann::ordered_json& params);

class PortForwardTabPage : public QWidget
{
    Q_OBJECT

public:
    // `params`: the launch JSON with "windowId" added; `reload` rebuilds the window's view tree
    // (the call "rebuild").
    PortForwardTabPage(UiInstance& instance, nlohmann::ordered_json params, std::function<void()> reload,
                       QWidget* parent = nullptr);
    ~PortForwardTabPage() override;

    int windowId() const { return m_windowId; }
    // The mode of the first tab.
    bool isRDP() const { return m_isRDP; }
    DesktopTabController& tabController() const { return *m_controller; }
    DesktopTab& frame() const { return *m_frame; }

    // Adds the peer's tab unless one exists; an existing one is only logged, not selected.
    void addTab(const PortForwardPageArgs& args);
    // The window's close button: every tab cleared, and the window closes.
    Task<bool> handleWindowCloseButton();

private:
    // False for a call whose arguments are refused.
    bool onMethod(const std::string& method, const nlohmann::ordered_json& argument);

    UiInstance& m_instance;
    std::function<void()> m_reload;
    int m_windowId;
    bool m_isRDP = false;
    std::shared_ptr<DesktopTabController> m_controller;
    DesktopTab* m_frame = nullptr;
};

} // namespace ui
