// The peer views: what they list and hand on, the load requests, the layouts, and the online
// polling of the cards on screen in virtual time.

#include "peers_pane_state.h"
#include "testing/peers_view_fixture.h"

#include <fake_host.h>

#include <gtest/gtest.h>

#include <QScrollBar>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

// Shared by the listing, layout and polling suites through the aliases below. GoogleTest takes the
// alias as the suite name, so each group can be filtered on its own.
class PeersViewTest : public testing::PeersViewFixture
{
protected:
    PeersViewTest()
    {
        (void)instance().mainWindowControl();
        // The tests load the lists and answer the online queries themselves.
        for (const char* method :
             {"mainLoadRecentPeers", "mainLoadFavPeers", "mainLoadLanPeers", "mainDiscover", "queryOnlines"}) {
            // An empty answer keeps the core from supplying peers, while the calls are still
            // recorded for the tests to count.
            f.core.answer(method, nullptr);
        }
        // The default for every test; a test for another server overrides it before it shows a
        // view.
        f.core.answer("mainIsUsingPublicServer", true);
    }

    // The list loaded, then an online answer: its last update is no load, so showing it queries
    // nothing before the visible set settles.
    static void loadSettled(Peers& list, const PeerList& peers)
    {
        // The list must not be empty, since the online answer below names its first peer.
        load(list, peers);
        list.updateOnlineState({{"name", "callback_query_onlines"}, {"onlines", peers.front()->id}, {"offlines", ""}});
    }
    template <class View>
    View& show(Peers& list, int width = 700, int height = 500)
    {
        // The view has the window as its Qt parent and is also owned by `views`; the returned
        // reference holds until the end of the test.
        auto* v = new View(instance(), list, window());
        views.emplace_back(v);
        v->setGeometry(0, 0, width, height);
        v->show();
        settle();
        return *v;
    }
    std::size_t queryCount() const { return queries().size(); }
    void deliver(host::WindowEvent event) { testing::windowEvents(window()).deliver(event); }
    static std::vector<std::string> idsOf(const PeerList& peers)
    {
        std::vector<std::string> out;
        for (const auto& p : peers) {
            out.push_back(p->id);
        }
        return out;
    }

    // Members of this class are destroyed before those of the base fixture. A widget deleted first
    // removes itself from its parent, so the parent does not delete it a second time.
    std::vector<std::unique_ptr<BasePeersView>> views;
};

using PeersViewListing = PeersViewTest;

TEST_F(PeersViewListing, EmptyTipsPerList)
{
    const std::vector<std::pair<std::string, std::string>> keys{
        {"load_recent_peers", "empty_recent_tip"},
        {"load_fav_peers", "empty_favorite_tip"},
        {"load_lan_peers", "empty_lan_tip"},
        {"load_address_book_peers", "empty_address_book_tip"},
        {"load_group_peers", "Empty"},
    };
    for (const auto& [event, key] : keys) {
        EXPECT_EQ(BasePeersView::emptyTipKey(event), key) << event;
    }
    auto& recent = show<RecentPeersView>(root->recentPeersModel);
    EXPECT_EQ(recent.emptyTip(), "empty_recent_tip");
    // Built from the base class directly, with the tab passed by hand, to check that the tip
    // follows from the model's load event and not from a subclass.
    auto* group = new BasePeersView(instance(), PeerTabIndex::group, root->groupModel.peersModel, {}, window());
    views.emplace_back(group);
    group->show();
    settle();
    EXPECT_EQ(group->emptyTip(), "Empty");
    load(root->recentPeersModel, numbered(2));
    settle();
    EXPECT_EQ(recent.emptyTip(), "") << "cards now";
    EXPECT_EQ(recent.shown().peers().size(), 2u);
}

TEST_F(PeersViewListing, AtMostAThousandInSortedOrderAreShownAndHandedOn)
{
    // The reversed input tells sorting before the cut from cutting before the sort: the first
    // 1,000 as delivered run from 100001499 down to 100000500, so a cut made too early would lose
    // the lowest ids.
    auto peers = numbered(1500);
    std::reverse(peers.begin(), peers.end());
    load(root->favoritePeersModel, peers);
    auto& view = show<FavoritePeersView>(root->favoritePeersModel);
    const auto& shown = view.shown().peers();
    ASSERT_EQ(shown.size(), 1000u);
    EXPECT_EQ(shown.front()->id, "100000000");
    EXPECT_EQ(shown.back()->id, "100000999");
    EXPECT_EQ(idsOf(root->peerTabModel.currentTabCachedPeers()), idsOf(shown));
    // Ten ids contain these digits, 100000990 to 100000999. The leading blank must not keep them
    // from matching.
    peerSearchText(instance()).set(" 10000099");
    settle();
    EXPECT_EQ(view.shown().peers().size(), 10u) << "the pane's search filters at once";
    peerSearchText(instance()).set("");
}

TEST_F(PeersViewListing, ALoadQueriesEveryShownIdAtOnceAndAnOnlineUpdateDoesNot)
{
    auto& view = show<FavoritePeersView>(root->favoritePeersModel);
    f.core.clearCalls();
    load(root->favoritePeersModel, numbered(40));
    settle();
    // At 700 × 500 the grid has three cards a line and a line every 146 pixels, so about 12 cards
    // are on screen. Forty ids can only come from the load itself.
    EXPECT_EQ(view.visibleIds().size(), 40u) << "every shown id, not only those on screen";
    ASSERT_EQ(queryCount(), 1u);
    EXPECT_TRUE(queries()[0].ends_with(", 100000039])"));
    root->favoritePeersModel.updateOnlineState(
        {{"name", "callback_query_onlines"}, {"onlines", "100000003"}, {"offlines", ""}});
    settle();
    EXPECT_EQ(queryCount(), 1u);
    EXPECT_EQ(view.visibleIds().size(), 40u);
    EXPECT_TRUE(view.shown().peers()[3]->online);
}

TEST_F(PeersViewListing, EachShowAsksTheCoreToLoad)
{
    f.core.clearCalls();
    auto& lan = show<DiscoveredPeersView>(root->lanPeersModel);
    lan.hide();
    settle();
    lan.show();
    settle();
    auto calls = f.core.calls();
    // Other calls are dropped so that the exact order of the two load requests can be compared:
    // one pair for each of the two shows.
    std::erase_if(calls, [](const auto& c) { return c != "mainLoadLanPeers()" && c != "mainDiscover()"; });
    EXPECT_EQ(calls, (std::vector<std::string>{"mainLoadLanPeers()", "mainDiscover()", "mainLoadLanPeers()",
                                               "mainDiscover()"}));
    show<RecentPeersView>(root->recentPeersModel);
    show<FavoritePeersView>(root->favoritePeersModel);
    EXPECT_EQ(f.core.callCount("mainLoadRecentPeers"), 1u);
    EXPECT_EQ(f.core.callCount("mainLoadFavPeers"), 1u);
}

TEST_F(PeersViewListing, AnInvalidStoredSortKeySortsByIdAndIsStored)
{
    peerSort(instance()).set("Colour");
    auto peers = numbered(3);
    std::reverse(peers.begin(), peers.end());
    load(root->favoritePeersModel, peers);
    auto& view = show<FavoritePeersView>(root->favoritePeersModel);
    EXPECT_EQ(idsOf(view.shown().peers()), (std::vector<std::string>{"100000000", "100000001", "100000002"}));
    // The fallback is written to the stored option only; the in-memory key that the pane reads is
    // checked separately below.
    EXPECT_EQ(f.core.option("local_ui", "peer-sorting"), "Remote ID");
    EXPECT_EQ(peerSort(instance()).get(), "Colour") << "the pane's key itself stays";
}

using PeersViewLayouts = PeersViewTest;

TEST_F(PeersViewLayouts, ItemRectanglesAndTheSwitch)
{
    load(root->favoritePeersModel, numbered(8));
    struct Case
    {
        PeerUiType type;
        int width;
        std::vector<QRect> firstFive;
    };
    // A grid or tile cell is 232 wide, so 700 holds three (696) and 1,000 holds four (928), with
    // cards at x = 6, 238, 470 and 702. Lines follow every 146 pixels in the grid and every 48 in
    // tiles. List rows take the width less 6 on each side and follow every 57.
    const std::vector<Case> cases{
        {PeerUiType::grid,
         700,
         {{6, 0, 220, 140}, {238, 0, 220, 140}, {470, 0, 220, 140}, {6, 146, 220, 140}, {238, 146, 220, 140}}},
        {PeerUiType::grid,
         1000,
         {{6, 0, 220, 140}, {238, 0, 220, 140}, {470, 0, 220, 140}, {702, 0, 220, 140}, {6, 146, 220, 140}}},
        {PeerUiType::tile,
         700,
         {{6, 0, 220, 42}, {238, 0, 220, 42}, {470, 0, 220, 42}, {6, 48, 220, 42}, {238, 48, 220, 42}}},
        {PeerUiType::tile,
         1000,
         {{6, 0, 220, 42}, {238, 0, 220, 42}, {470, 0, 220, 42}, {702, 0, 220, 42}, {6, 48, 220, 42}}},
        {PeerUiType::list,
         700,
         {{6, 6, 688, 45}, {6, 63, 688, 45}, {6, 120, 688, 45}, {6, 177, 688, 45}, {6, 234, 688, 45}}},
        {PeerUiType::list,
         1000,
         {{6, 6, 988, 45}, {6, 63, 988, 45}, {6, 120, 988, 45}, {6, 177, 988, 45}, {6, 234, 988, 45}}},
    };
    auto& view = show<FavoritePeersView>(root->favoritePeersModel);
    // One view goes through all the cases, so each step also checks that nothing of the previous
    // layout or width remains.
    for (const auto& c : cases) {
        // The switch: the view follows the window's layout at once.
        peerCardUiType(instance()).set(c.type);
        view.resize(c.width, 500);
        settle();
        std::vector<QRect> got;
        // Five rows reach the second line even with four cards a line.
        for (int row = 0; row < 5; ++row) {
            got.push_back(view.cards().visualRect(view.shown().index(row)));
        }
        EXPECT_EQ(got, c.firstFive) << int(c.type) << " at " << c.width;
    }
}

using OnlinePolling = PeersViewTest;

TEST_F(OnlinePolling, PublicServerFocusedSettlesThenThreeRounds)
{
    loadSettled(root->favoritePeersModel, numbered(3));
    // Drops the calls made so far, so the counts below start with the showing of the view.
    f.core.clearCalls();
    show<FavoritePeersView>(root->favoritePeersModel);
    advance(1000);
    EXPECT_EQ(queryCount(), 0u) << "not stable for more than a second yet";
    advance(200);
    ASSERT_EQ(queryCount(), 1u) << "the settle query";
    EXPECT_EQ(queries()[0], "queryOnlines([100000000, 100000001, 100000002])");
    advance(300);
    EXPECT_EQ(queryCount(), 2u) << "and the due periodic one on the next turn";
    // The clock now stands at 21.5 s. The second query fell between 1.2 and 1.5 s, and the next
    // one is seen only by 21.8 s, so the checks leave slack for the polling turn.
    advance(20000);
    EXPECT_EQ(queryCount(), 2u);
    advance(300);
    EXPECT_EQ(queryCount(), 3u) << "20 s later";
    advance(20100);
    EXPECT_EQ(queryCount(), 4u) << "40 s later";
    // Long enough for six more rounds at 20 s. The settle query is not one of the three rounds:
    // queries 2, 3 and 4 are.
    advance(120000);
    EXPECT_EQ(queryCount(), 4u) << "three rounds on the public server";

    deliver(host::WindowEvent::Focus);
    advance(300);
    EXPECT_EQ(queryCount(), 5u) << "regaining the focus starts over";
    // Together with the query just seen, this makes three new rounds. The visible set has not
    // changed, so no settle query is added.
    advance(40200);
    EXPECT_EQ(queryCount(), 7u);
    advance(120000);
    EXPECT_EQ(queryCount(), 7u);
}

TEST_F(OnlinePolling, BlurredAScrolledSetIsQueriedOnceWithoutPeriodicQueries)
{
    peerCardUiType(instance()).set(PeerUiType::list);
    loadSettled(root->favoritePeersModel, numbered(30));
    f.core.clearCalls();
    auto& view = show<FavoritePeersView>(root->favoritePeersModel, 700, 300);
    // The focus goes before the set has been stable for a second, so the settle query has to come
    // without it.
    deliver(host::WindowEvent::Blur);
    advance(1200);
    EXPECT_EQ(queryCount(), 1u) << "a settled set is queried without the focus";
    advance(60000);
    EXPECT_EQ(queryCount(), 1u) << "but no periodic queries";
    // With a row every 57 pixels, row 9 ends at 564 and row 10 at 621, so after scrolling by 600
    // the first row on screen is row 10.
    view.cards().verticalScrollBar()->setValue(600);
    settle();
    // The scroll starts the wait again: nothing after 0.9 s, one query by 1.2 s.
    advance(900);
    EXPECT_EQ(queryCount(), 1u);
    advance(300);
    ASSERT_EQ(queryCount(), 2u);
    EXPECT_TRUE(queries()[1].starts_with("queryOnlines([1000000")) << queries()[1];
    EXPECT_EQ(queries()[1].find("100000000,"), std::string::npos) << "the first row left: " << queries()[1];
    advance(60000);
    EXPECT_EQ(queryCount(), 2u);
}

TEST_F(OnlinePolling, AnotherServerEverySixSeconds)
{
    f.core.answer("mainIsUsingPublicServer", false);
    loadSettled(root->favoritePeersModel, numbered(3));
    f.core.clearCalls();
    show<FavoritePeersView>(root->favoritePeersModel);
    advance(1500);
    // The settle query and the first periodic one; 30 s then add five at 6 s each, which makes 7.
    // The public server's limit would have stopped at 4.
    EXPECT_EQ(queryCount(), 2u);
    advance(30000);
    EXPECT_EQ(queryCount(), 7u) << "every 6 s, with no limit of rounds";
}

TEST_F(OnlinePolling, AHiddenViewSendsNothing)
{
    loadSettled(root->favoritePeersModel, numbered(3));
    auto& view = show<FavoritePeersView>(root->favoritePeersModel);
    view.hide();
    settle();
    f.core.clearCalls();
    // In a visible view this load would query all its ids at once, so the zero below covers that
    // path as well as the timers.
    load(root->favoritePeersModel, numbered(5));
    advance(120000);
    EXPECT_EQ(queryCount(), 0u);
    EXPECT_EQ(f.core.callCount("mainLoadFavPeers"), 0u);
}

} // namespace
} // namespace ui
