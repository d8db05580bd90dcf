#pragma once

// The remote-desktop window's body: the session window's tab frame with one remote page per
// peer, the relative-mouse hint before the add button, and the window's inter-window calls. The
// window's position is restored by start-up (not here), which also moves a window opened for a
// screen there. GUI thread of the window.

#include <session_tab_page.h>

#include <nlohmann/json.hpp>

#include <string>

namespace ui {

class RelativeMouseModeHint;
class RemotePage;

class ConnectionTabPage : public SessionTabPage
{
    Q_OBJECT

public:
    // `params`: the launch JSON with "windowId" added.
    ConnectionTabPage(UiInstance& instance, const nlohmann::ordered_json& params, QWidget* parent = nullptr);

    // The page of the tab `key`; null without one.
    RemotePage* remotePage(const std::string& key) const;
    RelativeMouseModeHint* relativeMouseHint() const { return m_hint; }

private:
    QWidget* makePage(const SessionTabArgs& args) override;
    void releaseInputForTransfer(const std::string& key) override;

    RelativeMouseModeHint* m_hint = nullptr;
};

} // namespace ui
