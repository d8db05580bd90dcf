#pragma once

// The right-click menu of a remote-desktop tab, in order: "Move tab to new window" (more than one
// tab), "Restart remote device", "varno-lock-screen", "Send Ctrl+Alt+Del", a divider, "Copy
// Fingerprint" and "Close". A permission the peer did not name counts as granted.

#include "connection_tab_label.h"

#include <desktop_tab_controller.h>
#include <ffi.h>
#include <session_tab_menu.h>
#include <ui_instance.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {

// "Move tab to new window" of the tab `key` in the window `windowId`: window 0's
// "move_tab_to_new_window" with window id, peer, session and `windowKind` ("RemoteDesktop").
TabMenuEntry moveTabToNewWindowEntry(UiInstance& instance, int windowId, const std::string& key,
                                     const bridge::SessionId& session, const std::string& windowKind);
// The end of every session tab's menu: a divider, "Copy Fingerprint" and "Close".
void appendFingerprintAndClose(std::vector<TabMenuEntry>& entries, UiInstance& instance,
                               const std::shared_ptr<DesktopTabController>& controller, const std::string& key);

// The entries for the tab `key` whose session root is `root`, in the window `windowId`.
std::vector<TabMenuEntry> remoteTabMenuItems(UiInstance& instance,
                                             const std::shared_ptr<DesktopTabController>& controller, int windowId,
                                             const std::string& key, const std::shared_ptr<FFI>& root);

// `_tabMenuItems`: the entries of the tab `key` from its `RemotePage`; none without one.
std::vector<TabMenuEntry> tabMenuItems(UiInstance& instance, const std::shared_ptr<DesktopTabController>& controller,
                                       int windowId, const std::string& key);

// The remote-desktop window's tab labels: the menu above, opened once the page has its peer info.
ConnectionTabOptions remoteDesktopTabOptions(UiInstance& instance, std::weak_ptr<DesktopTabController> controller,
                                             int windowId);

} // namespace ui
