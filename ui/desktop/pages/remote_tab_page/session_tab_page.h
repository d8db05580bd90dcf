#pragma once

// The body of a session window with one tab per peer (remote desktop, camera): the tab frame
// started from the window's launch parameters, the selection that makes a tab's session the
// current one, the close rules and the window's inter-window calls. A window names its kind,
// makes its pages and gives its labels' menu; the position is restored by start-up (not here).
// GUI thread of the window.

#include "connection_tab_label.h"
#include "remote_window_handler.h"

#include <desktop_tab.h>
#include <desktop_tab_controller.h>
#include <ui_instance.h>

#include <QWidget>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

namespace ui {

struct SessionTabPageKind
{
    DesktopTabType tabType = DesktopTabType::remoteScreen;
    // The call handler's label ("Remote Page", also the launch line's), method and window kind.
    SessionWindowKind handler;
    std::string logTarget;
    // The body's and its add button's object names.
    std::string objectName;
    std::string addButtonName;
    // Every tab's icon, selected or not.
    char32_t icon = 0;
    // A closed tab clears its peer's relative-mouse flag (the remote-desktop window).
    bool clearRelativeMouse = false;
    // A "session_id" that is no UUID adds no tab (the camera window: its sessions are only taken
    // over by their id).
    bool invalidSessionIdAddsNoTab = false;
};

class SessionTabPage : public QWidget, private SessionTabWindow
{
    Q_OBJECT

public:
    ~SessionTabPage() override;

    int windowId() const { return m_windowId; }
    DesktopTabController& controller() const { return *m_controller; }
    DesktopTab& frame() const { return *m_frame; }
    // A "screen_rect" was given: the window opened full screen on that screen.
    bool fullscreenOnOpen() const { return m_fullscreenOnOpen; }
    std::optional<int> initialDisplay() const { return m_initialDisplay; }
    SessionWindowHandler& handler() const { return *m_handler; }
    // The session root of the tab `key`'s page; null without that tab.
    std::shared_ptr<FFI> sessionRoot(const std::string& key) const;

protected:
    // `params`: the launch JSON with "windowId" added. Reads it, registers the controller and the
    // remote count and installs the selection; the window's constructor then calls `start`.
    SessionTabPage(UiInstance& instance, const nlohmann::ordered_json& params, SessionTabPageKind kind,
                   QWidget* parent);
    // The frame over `options` (the window's own settings) with `labels`, the add button at the
    // end of the strip after `beforeAddButton` (none: the add button alone), then the launch's tab,
    // the removal rule and the handler. Apart from the constructor, since it makes pages.
    void start(DesktopTabOptions options, ConnectionTabOptions labels, QWidget* beforeAddButton = nullptr);
    // The page of a new tab; the peer's connection type is registered already.
    virtual QWidget* makePage(const SessionTabArgs& args) = 0;
    // What every session page takes of a tab's arguments, in its own argument struct, with this
    // window's tab controller; the page adds what is its own.
    template <class PageArgs>
    PageArgs sessionPageArgs(const SessionTabArgs& args) const
    {
        PageArgs page;
        page.id = args.id;
        page.sessionId = args.sessionId;
        page.session = args.session;
        page.tabController = m_controller.get();
        return page;
    }

    template <class Page>
    Page* pageOf(const std::string& key) const
    {
        return dynamic_cast<Page*>(m_controller->widget(key));
    }
    const std::shared_ptr<DesktopTabController>& sharedController() const { return m_controller; }

    UiInstance& m_instance;

private:
    DesktopTabController& tabController() override { return *m_controller; }
    std::shared_ptr<FFI> sessionRootOf(const std::string& key) override { return sessionRoot(key); }
    void addSessionTab(const SessionTabArgs& args) override;
    void onSelected(const std::string& key);

    const SessionTabPageKind m_kind;
    // Until `start` adds its tab: the launch holds the password.
    std::optional<SessionTabArgs> m_launch;
    int m_windowId = -1;
    bool m_fullscreenOnOpen = false;
    std::optional<int> m_initialDisplay;
    std::shared_ptr<DesktopTabController> m_controller;
    DesktopTab* m_frame = nullptr;
    std::unique_ptr<SessionWindowHandler> m_handler;
};

} // namespace ui
