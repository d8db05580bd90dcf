#pragma once

// The camera window's body: the session window's tab frame with one camera view page per peer,
// and the window's inter-window calls. The remote-desktop window's shared parts serve it: the tab
// label with its badge and menu, the close rules and the call handler. The window's position is
// restored by start-up (not here). GUI thread of the window.

#include <remote_window_handler.h>
#include <session_tab_menu.h>
#include <session_tab_page.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace ui {

class ViewCameraPage;

// The camera window's call handler: "View Camera Page", "new_view_camera", kind `ViewCamera`,
// camera pages.
SessionWindowKind viewCameraWindowKind();

class ViewCameraTabPage : public SessionTabPage
{
    Q_OBJECT

public:
    // `params`: the launch JSON with "windowId" added.
    ViewCameraTabPage(UiInstance& instance, const nlohmann::ordered_json& params, QWidget* parent = nullptr);

    // The page of the tab `key`; null without one.
    ViewCameraPage* cameraPage(const std::string& key) const;
    // `_tabMenuBuilder`: the right-click menu of the tab `key`; none without its page.
    std::vector<TabMenuEntry> tabMenuItems(const std::string& key);

private:
    QWidget* makePage(const SessionTabArgs& args) override;
    // A camera page holds no keyboard grab to give up.
    void releaseInputForTransfer(const std::string&) override {}
};

} // namespace ui
