// The group panel: its states, the left list with its labels and taps, and the filter of the
// accessible peers by the search and the selection.

#include "testing/group_panel_fixture.h"

#include <busy_indicator.h>
#include <my_group_rules.h>
#include <network_error_view.h>

#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

namespace ui::testing {
namespace {

using Names = std::vector<std::string>;

using GroupPanelStates = GroupPanelFixture;
using GroupPanelList = GroupPanelFixture;
using GroupPeerFilterView = GroupPanelFixture;

// The states are told apart by page: shownState() is compared with the parent of the login button,
// since the button sits inside its page. With a user name set, the network error takes over from
// the signed-in pages.
TEST_F(GroupPanelStates, SignedOutShowsOnlyLoginAndANetworkErrorTheSharedView)
{
    root->userModel.userName.set("");
    auto& panel = show();
    EXPECT_EQ(panel.shownState(), panel.loginButton()->parentWidget());
    EXPECT_EQ(panel.loginButton()->text(), "Login");
    root->userModel.userName.set("ann");
    root->userModel.networkError.set("connection refused");
    update();
    EXPECT_EQ(panel.shownState(), panel.networkError());
    EXPECT_EQ(panel.networkError()->retry().text(), "Retry");
}

// The spinner needs loading to be on and the groups, users and peers all to be empty. Each step
// breaks one of these conditions: first a cached user, then a cached peer, and last the end of
// loading.
TEST_F(GroupPanelStates, TheSpinnerShowsOnlyWhileLoadingWithNothingCached)
{
    auto& panel = show();
    model().groupLoading.set(true);
    update();
    EXPECT_EQ(panel.shownState(), panel.spinner()->parentWidget());
    model().users.set({user("ann")});
    update();
    EXPECT_NE(panel.shownState(), panel.spinner()->parentWidget());
    EXPECT_EQ(labels(), Names{"ann"});
    model().users.set({});
    servePeers({groupPeer("111", "ann", "")});
    update();
    EXPECT_NE(panel.shownState(), panel.spinner()->parentWidget()) << "cached peers show too";
    // With loading over and nothing cached, the main page shows with an empty list instead of the
    // spinner.
    model().groupLoading.set(false);
    model().peers.set({});
    update();
    EXPECT_NE(panel.shownState(), panel.spinner()->parentWidget());
}

// Loading hides the banner but leaves the error in the model, so the banner is back once loading
// ends and its close button can be clicked. Closing must empty the model's value, not just hide
// the widget.
TEST_F(GroupPanelStates, TheBannerShowsTheErrorHidesWhileLoadingAndItsCloseEmptiesIt)
{
    model().users.set({user("ann")});
    model().groupLoadError.set("pull failed");
    auto& panel = show();
    ASSERT_TRUE(shown(panel.errorBanner()));
    EXPECT_EQ(panel.errorBanner()->text().text(), "pull failed");
    model().groupLoading.set(true);
    update();
    EXPECT_FALSE(shown(panel.errorBanner()));
    model().groupLoading.set(false);
    update();
    QTest::mouseClick(&panel.errorBanner()->closeButton(), Qt::LeftButton);
    update();
    EXPECT_EQ(model().groupLoadError.get(), "");
    EXPECT_FALSE(shown(panel.errorBanner()));
}

TEST_F(GroupPanelList, TheSearchMatchesNamesAndDisplayNamesGroupsFirst)
{
    model().deviceGroups.set({{"Lab"}, {"Office"}});
    model().users.set({user("ann", "Ann Lee"), user("bob", "Robert"), user("carl")});
    auto& panel = show();
    EXPECT_EQ(labels(), (Names{"Lab", "Office", "Ann Lee", "Robert", "carl"}));
    struct Case
    {
        std::string search;
        Names shown;
    };
    // "ROB" finds "Robert" whatever the case, and "bo" finds the same row through the login name
    // "bob". "l" takes "Lab" and "carl" by name and "Ann Lee" by display name, with the group
    // first.
    const std::vector<Case> cases{
        {"ROB", {"Robert"}}, {"bo", {"Robert"}}, {"l", {"Lab", "Ann Lee", "carl"}}, {"off", {"Office"}}, {"zz", {}}};
    for (const auto& c : cases) {
        // clear() does not emit textEdited, so the model keeps the previous search until the first
        // key arrives. An update() between the two would write the old text back into the field.
        panel.searchField()->clear();
        QTest::keyClicks(panel.searchField(), QString::fromStdString(c.search));
        update();
        EXPECT_EQ(model().searchAccessibleItemNameText.get(), c.search);
        EXPECT_EQ(labels(), c.shown) << c.search;
    }
}

TEST_F(GroupPanelList, EqualLabelsAreToldApartAmongTheShownUsers)
{
    struct Case
    {
        std::vector<UserPayload> users;
        std::string search;
        Names labels;
    };
    const std::vector<Case> cases{
        // Two equal display names: both get their names.
        {{user("ann1", "Ann"), user("ann2", "Ann")}, "", {"Ann (@ann1)", "Ann (@ann2)"}},
        // A display name equal to another user's name: only the one with a display name is told.
        {{user("Ann"), user("ann2", "Ann")}, "", {"Ann", "Ann (@ann2)"}},
        // Unique once the search leaves one of them.
        {{user("ann1", "Ann"), user("ann2", "Ann")}, "ann2", {"Ann"}},
        // A blank display name reads as the name.
        {{user("carl", "   "), user("dora", "Dora")}, "", {"carl", "Dora"}},
    };
    for (const auto& c : cases) {
        // The rows point into c.users, which lives through the loop; the labels are copies of
        // their own.
        const auto list = buildGroupLeftList({}, c.users, c.search, "");
        Names got;
        for (const auto& row : list.users) {
            got.push_back(row.label.toStdString());
        }
        EXPECT_EQ(got, c.labels) << c.search;
    }
}

TEST_F(GroupPanelList, TheLetterComesFromTheLabelAndTheSignedInUserHasTheBadge)
{
    // The users are a temporary that is gone after this statement, so only what the rows hold by
    // value, such as letter and me, may be read here, and not the user pointer. The blank display
    // name of "ann" falls back to the name, which gives "A".
    const auto list = buildGroupLeftList({}, {user("ann", " "), user("bob", "robert"), user("émile")}, "", "ann");
    ASSERT_EQ(list.users.size(), 3u);
    EXPECT_EQ(list.users[0].letter, "A");
    EXPECT_TRUE(list.users[0].me);
    EXPECT_EQ(list.users[1].letter, "R");
    EXPECT_FALSE(list.users[1].me);
    EXPECT_EQ(list.users[2].letter, "É");

    // The badge on the widget rows follows the model's user name, so this half needs "ann" to be
    // the signed-in user.
    model().users.set({user("ann", "Ann"), user("bob")});
    auto& panel = show();
    ASSERT_EQ(panel.rows().size(), 2u);
    EXPECT_TRUE(panel.rows()[0]->look().me);
    EXPECT_EQ(panel.rows()[0]->look().meText, "Me");
    EXPECT_FALSE(panel.rows()[1]->look().me);
}

// Rows are looked up by label again after each update(), because a rebuild replaces the row
// widgets and an earlier pointer would dangle.
TEST_F(GroupPanelList, TapsSelectAndUnselectAndTypingEmptiesTheSelection)
{
    model().deviceGroups.set({{"shared"}, {"Lab"}});
    // The user has the group's name but a different label, so row() can tell the two apart while
    // the model sees equal names.
    model().users.set({user("ann"), user("shared", "Shared user")});
    auto& panel = show();
    row("Lab")->tap();
    update();
    EXPECT_TRUE(model().isSelectedDeviceGroup.get());
    EXPECT_EQ(model().selectedAccessibleItemName.get(), "Lab");
    EXPECT_TRUE(row("Lab")->look().selected);
    row("Lab")->tap();
    update();
    EXPECT_EQ(model().selectedAccessibleItemName.get(), "");

    // A device group and a user of one name: tapping the user while the group is selected
    // switches to the user and empties the selection.
    row("shared")->tap();
    update();
    ASSERT_TRUE(model().isSelectedDeviceGroup.get());
    row("Shared user")->tap();
    update();
    EXPECT_FALSE(model().isSelectedDeviceGroup.get());
    EXPECT_EQ(model().selectedAccessibleItemName.get(), "");
    EXPECT_FALSE(row("shared")->look().selected);
    // The selection is empty by now, so this tap selects the user, with the flag already on users.
    row("Shared user")->tap();
    update();
    EXPECT_EQ(model().selectedAccessibleItemName.get(), "shared");
    EXPECT_TRUE(row("Shared user")->look().selected);

    // One typed letter is enough: the field's edit handler sets the search and empties the
    // selected name together.
    QTest::keyClicks(panel.searchField(), "a");
    update();
    EXPECT_EQ(model().selectedAccessibleItemName.get(), "");
}

// Both the field and the model outlive the panel: the destructor detaches the field, and the next
// constructor fills it from the model's search text. The list is narrowed to "bob" without any
// further typing.
TEST_F(GroupPanelList, TheSearchTextSurvivesThePanel)
{
    model().users.set({user("ann"), user("bob")});
    show();
    QTest::keyClicks(panel->searchField(), "bo");
    update();
    panel.reset();
    settle();
    auto& again = show();
    EXPECT_EQ(again.searchField()->text(), "bo");
    EXPECT_EQ(labels(), Names{"bob"});
}

// Runs on the rules alone, with no panel or model, so a failure here points at the filter and not
// at the signals that refresh it.
TEST(GroupPeerFilter, SearchAndSelection)
{
    const std::vector<DeviceGroupPayload> groups{{"Lab"}, {"Office"}};
    UserPayload ann;
    ann.name = "ann";
    ann.displayName = "Annika";
    UserPayload bob;
    bob.name = "bob";
    const std::vector<UserPayload> users{ann, bob};
    const auto peer = [](std::string login, std::string group) {
        Peer p;
        // The id is put together before login and group are moved from. The filter does not read
        // it; it only names the peer in a failure message.
        p.id = login + "@" + group;
        p.loginName = std::move(login);
        p.deviceGroupName = std::move(group);
        return p;
    };
    struct Case
    {
        std::string search;
        std::string selected;
        bool selectedIsGroup;
        Peer peer;
        bool passes;
    };
    // The search reaches peers through the known users and groups, so "kitchen" fails even for a
    // peer whose group has that very name. The selection compares with the peer's own fields and
    // needs no known entry. The rows with both set show that each must pass.
    const std::vector<Case> cases{
        {"nik", "", false, peer("ann", ""), true},          // a user's display name
        {"bob", "", false, peer("bob", ""), true},          // a user's name
        {"nik", "", false, peer("carl", ""), false},        // a login that matches no user
        {"lab", "", false, peer("", "Lab"), true},          // an accessible device group
        {"lab", "", false, peer("", "Lab2"), false},        // a group name that is no accessible group
        {"kitchen", "", false, peer("", "kitchen"), false}, // likewise
        {"", "Office", true, peer("bob", "Office"), true},  // selected by group
        {"", "Office", true, peer("bob", "Lab"), false},
        {"", "bob", false, peer("bob", "Lab"), true}, // selected by user
        {"", "bob", false, peer("ann", "Lab"), false},
        {"", "bob", true, peer("bob", "Lab"), false}, // the same name as a group selection
        {"lab", "bob", false, peer("bob", "Lab"), true},
        {"lab", "ann", false, peer("bob", "Lab"), false},
        {"", "", false, peer("", ""), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GroupPeerFilter(groups, users, c.search, c.selected, c.selectedIsGroup).pass(c.peer), c.passes)
            << "search \"" << c.search << "\" selected \"" << c.selected << "\" peer " << c.peer.id;
    }
}

// "carl" is not among the users, yet his peer shows without a search and under the "Lab"
// selection, which looks only at the peer's group. The search "nik" drops it, as "Annika" leads to
// "ann" alone.
TEST_F(GroupPeerFilterView, TheViewFiltersAgainOnEverySearchAndSelection)
{
    model().deviceGroups.set({{"Lab"}});
    model().users.set({user("ann", "Annika"), user("bob")});
    servePeers({groupPeer("111", "ann", "Lab"), groupPeer("222", "bob", ""), groupPeer("333", "carl", "Lab")});
    auto& panel = show();
    EXPECT_EQ(shownPeerIds(), (Names{"111", "222", "333"}));
    QTest::keyClicks(panel.searchField(), "nik");
    update();
    EXPECT_EQ(shownPeerIds(), Names{"111"});
    panel.searchField()->clear();
    QTest::keyClick(panel.searchField(), Qt::Key_Backspace);
    // Neither clear() nor Backspace in an empty field emits textEdited, so the model's search is
    // emptied directly. Until then the list holds only what matches "nik", and there is no "Lab"
    // row to tap.
    model().searchAccessibleItemNameText.set("");
    update();
    row("Lab")->tap();
    update();
    EXPECT_EQ(shownPeerIds(), (Names{"111", "333"}));
    // The tap moves the selection from the group to the user in one step: the flag turns to users
    // and "bob" replaces "Lab", so the peer without a group is the one left.
    row("bob")->tap();
    update();
    EXPECT_EQ(shownPeerIds(), Names{"222"});
}

} // namespace
} // namespace ui::testing
