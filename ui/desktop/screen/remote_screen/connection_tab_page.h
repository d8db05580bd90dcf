#pragma once

// The remote-desktop window's body: the tab frame with one remote page per peer, started from the
// window's launch parameters, and the window's inter-window calls. The window's position is
// restored by start-up (not here), which also moves a window opened for a screen there. GUI
// thread of the window.

#include <desktop_tab.h>
#include <desktop_tab_controller.h>
#include <remote_window_handler.h>
#include <ui_instance.h>

#include <QWidget>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

namespace ui {

class RelativeMouseModeHint;
class RemotePage;

class ConnectionTabPage : public QWidget, private SessionTabWindow
{
    Q_OBJECT

public:
    // `params`: the launch JSON with "windowId" added.
    ConnectionTabPage(UiInstance& instance, const nlohmann::ordered_json& params, QWidget* parent = nullptr);
    ~ConnectionTabPage() override;

    int windowId() const { return m_windowId; }
    DesktopTabController& controller() const { return *m_controller; }
    DesktopTab& frame() const { return *m_frame; }
    // A "screen_rect" was given: the window opened full screen on that screen.
    bool fullscreenOnOpen() const { return m_fullscreenOnOpen; }
    std::optional<int> initialDisplay() const { return m_initialDisplay; }
    // The page of the tab `key`; null without one.
    RemotePage* remotePage(const std::string& key) const;
    SessionWindowHandler& handler() const { return *m_handler; }
    RelativeMouseModeHint* relativeMouseHint() const { return m_hint; }

private:
    DesktopTabController& tabController() override { return *m_controller; }
    std::shared_ptr<FFI> sessionRootOf(const std::string& key) override;
    void releaseInputForTransfer(const std::string& key) override;
    void addSessionTab(const SessionTabArgs& args) override;
    void onSelected(const std::string& key);

    UiInstance& m_instance;
    int m_windowId = -1;
    bool m_fullscreenOnOpen = false;
    std::optional<int> m_initialDisplay;
    std::shared_ptr<DesktopTabController> m_controller;
    DesktopTab* m_frame = nullptr;
    RelativeMouseModeHint* m_hint = nullptr;
    std::unique_ptr<SessionWindowHandler> m_handler;
};

} // namespace ui
