#pragma once

// The port-forward window's content: the tab frame with one tab per peer (key and label the peer
// id), each a PortForwardPage in tunnel or RDP mode, and the window's inter-window calls. A peer
// that has a tab gets no second one, whatever mode is asked. The close button clears every tab
// without asking; the window closes with its last removed tab. GUI thread.

#include <peer_tab_window.h>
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

class PortForwardTabPage : public PeerTabWindow
{
    Q_OBJECT

public:
    // `params`: the launch JSON with "windowId" added; `reload` rebuilds the window's view tree
    // (the call "rebuild").
    PortForwardTabPage(UiInstance& instance, nlohmann::ordered_json params, std::function<void()> reload,
                       QWidget* parent = nullptr);

    // The mode of the first tab.
    bool isRDP() const { return m_isRDP; }

    // Adds the peer's tab unless one exists; an existing one is only logged, not selected.
    void addTab(const PortForwardPageArgs& args);
    // Every tab cleared, and the window closes.
    Task<bool> handleWindowCloseButton() override;

private:
    bool openFromCall(const nlohmann::ordered_json& params) override;

    bool m_isRDP = false;
};

} // namespace ui
