#include "remote_tab_fixture.h"
#include "remote_tab_menu.h"

#include <ffi.h>
#include <remote_page.h>
#include <shared_states.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>

#include <algorithm>

namespace ui {
namespace {

using testing::RemoteTabFixture;

constexpr const char* kPeer = "123456789";

// A window with one tab for kPeer and a separate session root. Tests change the root's fields and
// then ask for the menu, which is rebuilt on each call of items().
struct MenuWindow : RemoteTabFixture
{
    MenuWindow()
    {
        root = FFI::create(instance());
        addTab(kPeer);
    }
    std::vector<TabMenuEntry> items() { return remoteTabMenuItems(instance(), controller, kWindowId, kPeer, root); }
    std::vector<std::string> labels()
    {
        std::vector<std::string> out;
        for (const auto& entry : items()) {
            // A divider is written as "--", so its place in the order is compared along with the
            // labels.
            out.push_back(entry.divider ? "--" : entry.label);
        }
        return out;
    }
    void tap(const std::string& label)
    {
        // The list made here lives until the loop ends, so the entry stays valid while its action
        // runs, even if that action closes the tab.
        for (const auto& entry : items()) {
            if (entry.label == label) {
                entry.onTap();
                // Lets queued work finish, so the caller can check the effects right after the
                // tap.
                settle();
                return;
            }
        }
        // A missing entry fails the test instead of passing as a tap without effect.
        ADD_FAILURE() << "no entry " << label;
    }
    std::shared_ptr<FFI> root;
};

TEST(RemoteTabMenu, TheEntriesByTabsPermissionsPlatformAndViewOnly)
{
    const std::string move = "Move tab to new window", restart = "Restart remote device", lock = "varno-lock-screen",
                      cad = "Send Ctrl+Alt+Del";
    struct Case
    {
        const char* name;
        int tabs;
        const char* platform;
        std::map<std::string, bool> permissions;
        bool viewOnly;
        bool sas;
        std::vector<std::string> shown;
    };
    // Each row lists just the entries that vary. In "Android never restarts" the empty permissions
    // grant everything and SAS is on, so lock and Ctrl+Alt+Del show, yet the platform still rules
    // out the restart.
    const Case cases[] = {
        {"one Windows tab", 1, "Windows", {}, false, false, {restart, lock}},
        {"two tabs, Windows with SAS", 2, "Windows", {}, false, true, {move, restart, lock, cad}},
        {"Linux: Ctrl+Alt+Del without SAS", 1, "Linux", {}, false, false, {restart, lock, cad}},
        {"Mac OS", 1, "Mac OS", {{"restart", true}}, false, false, {restart, lock}},
        {"Android never restarts", 1, "Android", {}, false, true, {lock, cad}},
        {"restart refused", 1, "Linux", {{"restart", false}}, false, false, {lock, cad}},
        {"keyboard refused", 2, "Linux", {{"keyboard", false}}, false, true, {move, restart}},
        {"view-only", 1, "Linux", {{"keyboard", true}}, true, true, {restart}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MenuWindow w;
        // Starts at 1 because the fixture already holds the kPeer tab: a row with 2 tabs adds only
        // "200000001".
        for (int i = 1; i < c.tabs; ++i) {
            w.addTab("20000000" + std::to_string(i));
        }
        w.root->ffiModel.pi().platform = c.platform;
        w.root->ffiModel.pi().sasEnabled = c.sas;
        w.root->permissions = c.permissions;
        w.root->ffiModel.viewOnly = c.viewOnly;
        std::vector<std::string> expected = c.shown;
        // These three close the menu whatever the permissions, so they are added to every row's
        // expectation.
        for (const char* always : {"--", "Copy Fingerprint", "Close"}) {
            expected.push_back(always);
        }
        EXPECT_EQ(w.labels(), expected);
    }
}

TEST(RemoteTabMenu, TheActions)
{
    MenuWindow w;
    // The second tab makes the move entry appear and is the one left after the close at the end.
    w.addTab("222222222");
    w.controller->jumpToByKey(kPeer);
    // Linux offers Ctrl+Alt+Del without SAS, so all the entries tapped below are present.
    w.root->ffiModel.pi().platform = "Linux";
    const std::string session = w.root->sessionId.toString();

    w.tap("Move tab to new window");
    const std::string sent =
        "mw 0: invoke move_tab_to_new_window \"3," + std::string(kPeer) + "," + session + ",RemoteDesktop\" from 3";
    EXPECT_NE(std::find(w.fx.host.log.begin(), w.fx.host.log.end(), sent), w.fx.host.log.end())
        << ::testing::PrintToString(w.fx.host.log);

    w.tap("varno-lock-screen");
    w.tap("Send Ctrl+Alt+Del");
    const auto calls = w.fx.core.calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "sessionLockScreen(" + session + ")"), calls.end())
        << ::testing::PrintToString(calls);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "sessionCtrlAltDel(" + session + ")"), calls.end());

    // Set after the menu window was made, but before the tap, which is when the state is read.
    FingerprintState::find(w.instance().registry(), kPeer)->set("AB12 CD34");
    w.tap("Copy Fingerprint");
    EXPECT_EQ(QApplication::clipboard()->text(), "AB12 CD34");

    // Comes last because it removes the tab the other actions work on.
    w.tap("Close");
    EXPECT_EQ(w.keys(), std::vector<std::string>{"222222222"}) << "no note owed: the tab closes";
}

TEST(RemoteTabMenu, TheRemoteDesktopTabOpensItsMenuOnceThePeerInfoArrived)
{
    RemoteTabFixture w;
    RemotePageArgsFull args;
    args.id = "987654321";
    args.tabController = w.controller.get();
    auto* page = new RemotePage(w.instance(), args, w.instance().window());
    w.addTab(args.id, page);
    const auto options = remoteDesktopTabOptions(w.instance(), w.controller, RemoteTabFixture::kWindowId);
    EXPECT_FALSE(options.canOpenMenu(args.id)) << "no peer info yet";
    EXPECT_FALSE(options.canOpenMenu("111111111")) << "no such tab";
    // Advances the demo peer until its info is set, at most four steps, so a peer that never gets
    // there fails the assertion below instead of looping on.
    for (int step = 0; step < 4 && !page->ffi().ffiModel.pi().isSet.get(); ++step) {
        standin_core::stepDemoPeer(page->ffi().sessionId.toString());
        w.settle();
    }
    ASSERT_TRUE(page->ffi().ffiModel.pi().isSet.get());
    EXPECT_TRUE(options.canOpenMenu(args.id));
    const auto entries = options.menuItems(args.id);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().label, "Close");
    EXPECT_TRUE(options.menuItems("111111111").empty());
}

} // namespace
} // namespace ui
