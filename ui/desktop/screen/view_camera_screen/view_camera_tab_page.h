#pragma once

// The camera window's body: the tab frame with one camera view page per peer, started from the
// window's launch parameters, and the window's inter-window calls. The remote-desktop window's
// shared parts serve it: the tab label with its badge and menu, the close rules and the call
// handler. The window's position is restored by start-up (not here). GUI thread of the window.

#include <desktop_tab.h>
#include <desktop_tab_controller.h>
#include <remote_window_handler.h>
#include <session_tab_menu.h>
#include <ui_instance.h>

#include <QWidget>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class ViewCameraPage;

// The camera window's call handler: "View Camera Page", "new_view_camera", kind `ViewCamera`,
// camera pages.
SessionWindowKind viewCameraWindowKind();

class ViewCameraTabPage : public QWidget, private SessionTabWindow
{
    Q_OBJECT

public:
    // `params`: the launch JSON with "windowId" added.
    ViewCameraTabPage(UiInstance& instance, const nlohmann::ordered_json& params, QWidget* parent = nullptr);
    ~ViewCameraTabPage() override;

    int windowId() const { return m_windowId; }
    DesktopTabController& controller() const { return *m_controller; }
    DesktopTab& frame() const { return *m_frame; }
    // A "screen_rect" was given: the window opened full screen on that screen.
    bool fullscreenOnOpen() const { return m_fullscreenOnOpen; }
    std::optional<int> initialDisplay() const { return m_initialDisplay; }
    // The page of the tab `key`; null without one.
    ViewCameraPage* cameraPage(const std::string& key) const;
    SessionWindowHandler& handler() const { return *m_handler; }
    // `_tabMenuBuilder`: the right-click menu of the tab `key`; none without its page.
    std::vector<TabMenuEntry> tabMenuItems(const std::string& key);

private:
    DesktopTabController& tabController() override { return *m_controller; }
    std::shared_ptr<FFI> sessionRootOf(const std::string& key) override;
    // A camera page holds no keyboard grab to give up.
    void releaseInputForTransfer(const std::string&) override {}
    void addSessionTab(const SessionTabArgs& args) override;
    void onSelected(const std::string& key);

    UiInstance& m_instance;
    int m_windowId = -1;
    bool m_fullscreenOnOpen = false;
    std::optional<int> m_initialDisplay;
    std::shared_ptr<DesktopTabController> m_controller;
    DesktopTab* m_frame = nullptr;
    std::unique_ptr<SessionWindowHandler> m_handler;
};

} // namespace ui
