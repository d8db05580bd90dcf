#pragma once

// Every session starts from a peer id: remote-desktop sessions become tabs of the main window,
// the other kinds go to windows of their own through the window registry, and a request made in
// another window is sent to the main window. Links and the command line come through
// `handleUriLink`; `closeConnection` ends a session tab from its page.

#include "link_args.h"

#include <passed_session_options.h>
#include <task.h>
#include <ui_instance.h>

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui {

class DesktopTabController;

struct ConnectOptions
{
    bool isFileTransfer = false;
    bool isViewCamera = false;
    bool isTerminal = false;
    bool isTcpTunneling = false;
    bool isRDP = false;
    bool forceRelay = false;
    std::optional<std::string> password;
    std::optional<bool> isSharedPassword;
    std::optional<std::string> connToken;
    std::optional<std::string> switchUuid;
};

// What a remote-desktop tab's page is made from.
struct RemotePageArgs
{
    std::string id;
    // Only the password, its shared flag and the relay choice: a main-window tab moves in from
    // no other window.
    PassedSessionOptions session;
    std::optional<std::string> switchUuid;
    DesktopTabController* tabController = nullptr;
};

// Makes the page of a remote-desktop tab; registered in the instance's registry. The main
// window's start-up installs the remote page (installRemotePageFactory); elsewhere the default
// is the session's preview.
struct RemotePageFactory
{
    std::function<QWidget*(const RemotePageArgs& args)> make;
};
RemotePageFactory& remotePageFactory(UiInstance& instance);

// The main window's tab model, registered by its root view; none elsewhere.
DesktopTabController* mainTabController(UiInstance& instance);

Task<void> connect(UiInstance& instance, std::string id, ConnectOptions options = {});
Task<void> connectMainDesktop(UiInstance& instance, std::string id, ConnectOptions options);
void addRemoteDesktopTabInMainWindow(UiInstance& instance, const std::string& id, ConnectOptions options);

// Both checks count a failure as "no".
Task<bool> isOwnId(UiInstance& instance, std::string id);
Task<bool> isControlledBy(UiInstance& instance, std::string id);
void showCannotConnectDialog(UiInstance& instance, const std::string& text);

struct LinkHandled
{
    bool handled = false;
    std::optional<UriLinkType> kind;
};
// Command-line arguments first; without them the link text. The session opens on the next turn.
LinkHandled handleUriLink(UiInstance& instance, const std::vector<std::string>& cmdArgs,
                          const std::string& uriString = {});

// The link the application was opened with, through `handleUriLink`.
Task<LinkHandled> initUniLinks(UiInstance& instance);
// Later links: handled here with `handleByUi`, else handed to the core for the main instance.
// `listenUniLinks` keeps the subscription for the instance's life; `subscribeUniLinks` gives it
// to its caller, whose dropping the handle ends it.
void listenUniLinks(UiInstance& instance, bool handleByUi = true);
host::ListenerHandle subscribeUniLinks(UiInstance& instance, bool handleByUi);

void setEnvTerminalAdmin(UiInstance& instance);
// Closes the tab of `id` (the selected one when none); a terminal window's hook closes it all.
Task<void> closeConnection(UiInstance& instance, std::optional<std::string> id = std::nullopt);

} // namespace ui
