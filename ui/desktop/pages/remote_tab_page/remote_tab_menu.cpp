/*
 * Builds the right-click menu of a remote-desktop tab as a list of entries, each with a label and
 * an action to run on tap. The tab strip asks through the two callbacks of the tab options: one
 * decides whether a menu may open, the other finds the tab's remote page and builds the entries
 * from its session root. Entries are made anew on each request, so permissions, platform and tab
 * count are read at that moment. The actions run later, so they hold copies of keys and session
 * ids and weak pointers to the controller and the root, but a plain reference to the UiInstance,
 * which must outlive them.
 */
#include "remote_tab_menu.h"

#include <fire_core.h>
#include <remote_page.h>
#include <session_action_dialogs.h>
#include <shared_states.h>
#include <tab_audit_dialog.h>
#include <text_helpers.h>
#include <translate_options.h>
#include <window_calls.h>

namespace ui {

namespace {

bool granted(const FFI& root, const std::string& permission)
{
    // Only an explicit false refuses: {"restart": false} hides the restart entry, while an empty
    // map leaves both restart and keyboard allowed.
    const auto it = root.permissions.find(permission);
    return it == root.permissions.end() || it->second;
}

RemotePage* remotePage(const DesktopTabController& controller, const std::string& key)
{
    // Null both for a key without a widget and for a tab whose widget is of another class, so
    // callers need one check for the two cases.
    return dynamic_cast<RemotePage*>(controller.widget(key));
}

} // namespace

TabMenuEntry moveTabToNewWindowEntry(UiInstance& instance, int windowId, const std::string& key,
                                     const bridge::SessionId& session, const std::string& windowKind)
{
    // The receiver gets one comma-separated text, so the order of the fields matters: window 3
    // with peer 123456789 gives "3,123456789,<session>,RemoteDesktop".
    const std::string text = std::to_string(windowId) + "," + key + "," + session.toString() + "," + windowKind;
    return {translate(instance, "Move tab to new window"),
            [&instance, text] { (void)callWindow(instance, 0, "move_tab_to_new_window", text); }};
}

void appendFingerprintAndClose(std::vector<TabMenuEntry>& entries, UiInstance& instance,
                               const std::shared_ptr<DesktopTabController>& controller, const std::string& key)
{
    TabMenuEntry divider;
    divider.divider = true;
    entries.push_back(divider);
    entries.push_back({translate(instance, "Copy Fingerprint"), [&instance, key] {
                           // Looked up on tap and not when the menu is built, so a fingerprint
                           // that arrives while the menu is open is still copied. Without a state
                           // for the peer an empty text is passed on.
                           auto fingerprint = FingerprintState::find(instance.registry(), key);
                           onCopyFingerprint(instance,
                                             fingerprint ? QString::fromStdString(fingerprint->get()) : QString());
                       }});
    // Held weakly, so an open menu does not keep the controller of a closed window alive.
    entries.push_back({translate(instance, "Close"), [&instance, weak = std::weak_ptr<DesktopTabController>(controller),
                                                      key] { closeTabUnlessCancelled(instance, weak, key); }});
}

std::vector<TabMenuEntry> remoteTabMenuItems(UiInstance& instance,
                                             const std::shared_ptr<DesktopTabController>& controller, int windowId,
                                             const std::string& key, const std::shared_ptr<FFI>& root)
{
    std::vector<TabMenuEntry> entries;
    const auto label = [&instance](const char* text) { return translate(instance, text); };
    const bridge::SessionId session = root->sessionId;
    const PeerInfo& pi = root->ffiModel.pi();
    const std::weak_ptr<FFI> weakRoot = root;
    // A lone tab already has its window to itself, so moving it would gain nothing.
    if (controller->length() > 1) {
        entries.push_back(moveTabToNewWindowEntry(instance, windowId, key, session, "RemoteDesktop"));
    }
    // The platform is compared as exact text, so any other value, an empty one included, gives no
    // restart entry.
    if (granted(*root, "restart") && (pi.platform == "Linux" || pi.platform == "Windows" || pi.platform == "Mac OS")) {
        entries.push_back({label("Restart remote device"), [weakRoot, key] {
                               // The dialog needs the live peer info and dialog manager, so the
                               // root is locked on tap; once the session is gone the tap does
                               // nothing.
                               if (auto live = weakRoot.lock()) {
                                   showRestartRemoteDevice(live->ffiModel.pi(), key, live->sessionId,
                                                           live->dialogManager());
                               }
                           }});
    }
    // View-only switches off both keyboard entries below even when the peer granted the
    // permission.
    const bool keyboard = granted(*root, "keyboard") && !root->ffiModel.viewOnly;
    if (keyboard) {
        entries.push_back({label("varno-lock-screen"), [&instance, session] {
                               instance.spawn(
                                   fireCore(instance, "sessionLockScreen",
                                            [session](auto& core) { return core.sessionLockScreen(session); }),
                                   "sessionLockScreen");
                           }});
    }
    // Linux needs no SAS flag, other platforms do: Windows with sasEnabled false shows the lock
    // entry but not this one.
    if (keyboard && (pi.platform == "Linux" || pi.sasEnabled)) {
        entries.push_back({label("Send Ctrl+Alt+Del"), [&instance, session] {
                               instance.spawn(
                                   fireCore(instance, "sessionCtrlAltDel",
                                            [session](auto& core) { return core.sessionCtrlAltDel(session); }),
                                   "sessionCtrlAltDel");
                           }});
    }
    appendFingerprintAndClose(entries, instance, controller, key);
    return entries;
}

std::vector<TabMenuEntry> tabMenuItems(UiInstance& instance, const std::shared_ptr<DesktopTabController>& controller,
                                       int windowId, const std::string& key)
{
    RemotePage* page = remotePage(*controller, key);
    if (!page) {
        return {};
    }
    return remoteTabMenuItems(instance, controller, windowId, key, page->ffiShared());
}

ConnectionTabOptions remoteDesktopTabOptions(UiInstance& instance, std::weak_ptr<DesktopTabController> controller,
                                             int windowId)
{
    ConnectionTabOptions options;
    options.canOpenMenu = [controller](const std::string& key) {
        // The locked pointer is kept in a local for the whole call, so the controller cannot go
        // away while its page is being read.
        auto live = controller.lock();
        RemotePage* page = live ? remotePage(*live, key) : nullptr;
        return page && page->ffi().ffiModel.pi().isSet.get();
    };
    options.menuItems = [&instance, controller, windowId](const std::string& key) {
        // Does not check the peer info itself; that condition is left to canOpenMenu.
        auto live = controller.lock();
        return live ? tabMenuItems(instance, live, windowId, key) : std::vector<TabMenuEntry>{};
    };
    return options;
}

} // namespace ui
