#pragma once

// The inter-window calls of a session window with one tab per peer: the remote-desktop window
// and the camera window answer them alike. The window lends its tabs through SessionTabWindow;
// the handler adds no state of its own. The facility writes each call's line (secrets as "***")
// under the handler's label; the handler writes none. GUI thread of the window.

#include "remote_window_args.h"

#include <desktop_tab_controller.h>
#include <ui_instance.h>
#include <window_kind.h>
#include <window_method_handler.h>

#include <host_services.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {

class FFI;

// What the window lends the handler.
class SessionTabWindow
{
public:
    virtual ~SessionTabWindow() = default;
    virtual DesktopTabController& tabController() = 0;
    // The session root of the tab `key`'s page; null without that tab or root.
    virtual std::shared_ptr<FFI> sessionRootOf(const std::string& key) = 0;
    // Before the tab's session moves to another window (the remote page's keyboard grab).
    virtual void releaseInputForTransfer(const std::string& key) = 0;
    // A new session's tab; the peer's existing tab is selected instead, its page left alone.
    virtual void addSessionTab(const SessionTabArgs& args) = 0;
};

struct SessionWindowKind
{
    // The facility's label of the call lines: "Remote Page".
    std::string label;
    // The call that adds a tab: "new_remote_desktop".
    std::string newSessionMethod;
    WindowType type = WindowType::RemoteDesktop;
    // The pages are camera pages ("active_display_session" looks for those).
    bool camera = false;
};

inline SessionWindowKind remoteDesktopWindowKind()
{
    return {"Remote Page", "new_remote_desktop", WindowType::RemoteDesktop, false};
}

class SessionWindowHandler
{
public:
    using Respond = std::function<void(std::optional<nlohmann::ordered_json>)>;

    // Installs itself as window `windowId`'s handler; the destructor takes it back.
    SessionWindowHandler(UiInstance& instance, int windowId, SessionTabWindow& window, SessionWindowKind kind);

    // Answers every call exactly once (none for a method it does not know); never throws.
    void handleCall(const std::string& method, const nlohmann::ordered_json& argument, int from, Respond respond);

private:
    void dispatch(const std::string& method, const nlohmann::ordered_json& argument, Respond& respond);
    void newSession(const nlohmann::ordered_json& argument);
    std::optional<std::string> cachedSessionData(const nlohmann::ordered_json& argument);
    std::optional<std::string> windowCoords();
    static Task<void> placeForNewSession(UiInstance& instance, int windowId, WindowType type, std::string peerId,
                                         int tabsBefore, std::optional<int> display, std::optional<QRectF> screenRect);

    UiInstance& m_instance;
    const int m_windowId;
    SessionTabWindow& m_window;
    const SessionWindowKind m_kind;
    WindowMethodHandler m_installed;
};

} // namespace ui
