// Pictures of the peer pane for review (screenshots/peer_tab_page_*.png): the header on the
// recent and address-book tabs, the multi-selection bar, the visibility menu and the group tab
// with a selection.

#include "testing/peer_tab_page_fixture.h"

#include <my_group_panel.h>
#include <screenshot.h>
#include <user_model.h>

#include <QAbstractItemView>

#include <string>

namespace ui::testing {
namespace {

class PeerTabPageScreenshots : public PeerTabPageFixture
{
protected:
    // The card lists lay their items out on a timer of Qt's own, which the tests' loop never
    // runs: they are laid out now.
    void shoot(QWidget& widget, const std::string& name)
    {
        settle();
        for (auto* list : widget.findChildren<QAbstractItemView*>()) {
            list->doItemsLayout();
        }
        EXPECT_FALSE(screenshot(widget, name).empty()) << name;
    }
    static UserPayload user(std::string name, std::string displayName = "")
    {
        UserPayload u;
        u.name = std::move(name);
        u.displayName = std::move(displayName);
        return u;
    }
};

TEST_F(PeerTabPageScreenshots, HeaderOnRecentAndAddressBook)
{
    show(900, 420);
    load(root->recentPeersModel, numbered(5));
    settle();
    shoot(*page, "peer_tab_page_header_recent");
    page->switchBar().tapAt(3);
    settle();
    shoot(*page, "peer_tab_page_header_address_book");
}

TEST_F(PeerTabPageScreenshots, MultiSelectionBar)
{
    root->userModel.userName.set("ann");
    useBook(Book::personal);
    show(900, 420);
    load(root->recentPeersModel, numbered(5));
    settle();
    tabs().setMultiSelectionMode(true);
    tabs().select(tabs().currentTabCachedPeers()[0]);
    tabs().select(tabs().currentTabCachedPeers()[2]);
    settle();
    page->multiSelectionBar().rebuild();
    shoot(*page, "peer_tab_page_multi_selection");
}

TEST_F(PeerTabPageScreenshots, VisibilityMenu)
{
    show(900, 420);
    tabs().setTabVisible(2, false);
    settle();
    QWidget* menu = openVisibilityMenu(instance(), tabs(), false, page->mapToGlobal(QPoint(40, 30)));
    ASSERT_NE(menu, nullptr);
    shoot(*menu, "peer_tab_page_visibility_menu");
    menu->close();
    settle();
}

TEST_F(PeerTabPageScreenshots, GroupPanelWithASelection)
{
    root->userModel.userName.set("ann");
    GroupModel& group = root->groupModel;
    group.deviceGroups.set({{"Lab"}, {"Office"}});
    group.users.set({user("ann", "Ann Lee"), user("bob", "Robert"), user("rob2", "Robert"), user("carl")});
    PeerList peers;
    for (int i = 0; i < 6; ++i) {
        auto p = makePeer(std::to_string(200000000 + i), "", i % 2 ? "Windows" : "Linux");
        p->loginName = i < 3 ? "ann" : "bob";
        p->deviceGroupName = i % 3 == 0 ? "Lab" : "Office";
        peers.push_back(p);
    }
    group.peers.set(peers);
    show(900, 420);
    tabs().setCurrentTab(PeerTabIndex::group);
    settle();
    load(group.peersModel, peers);
    group.isSelectedDeviceGroup.set(true);
    group.selectedAccessibleItemName.set("Office");
    settle();
    advance(0);
    shoot(*page, "peer_tab_page_group_selected");
}

} // namespace
} // namespace ui::testing
