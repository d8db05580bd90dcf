// The multi-selection bar: which actions it offers per tab and account, and what each action asks
// of the core and the address-book model (the books served by the scripted account server).

#include <multi_selection_bar.h>
#include <peer_card.h>
#include <testing/ab_panel_fixture.h>
#include <toasts.h>

#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace ui::testing {
namespace {

using Names = std::vector<std::string>;

// Checks the pure function without a widget. The four flags of each expected value are remove,
// favorites, address book and tags, in that order; tabs 0 to 4 are recent, favorites, discovered,
// address book and group.
TEST(MultiSelectionBarEntries, ByTabAccountBooksAndTags)
{
    struct Case
    {
        int tab;
        std::string user;
        Names writable;
        std::string current;
        bool tags;
        MultiSelectionEntries shown;
    };
    // The "Team" rows show how the current book counts. On tab 3 it cannot be the target, so
    // adding needs a second writable book; on tab 4 the same account and book do offer it.
    const std::vector<Case> cases{
        {0, "", {}, "", false, {true, true, false, false}},
        {0, "ann", {"My address book"}, "My address book", false, {true, true, true, false}},
        {1, "ann", {}, "", false, {true, false, false, false}},
        {2, "", {"My address book"}, "", false, {true, false, false, false}},
        {3, "ann", {"Team"}, "Team", true, {true, false, false, true}},
        {3, "ann", {"Team", "My address book"}, "Team", false, {true, false, true, false}},
        {3, "", {"Team"}, "Team", true, {true, false, false, false}},
        {4, "ann", {"Team"}, "Team", true, {false, false, true, false}},
        {4, "", {}, "", false, {false, false, false, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(multiSelectionEntries(c.tab, c.user, c.writable, c.current, c.tags), c.shown)
            << "tab " << c.tab << " user \"" << c.user << "\" books " << c.writable.size() << " tags " << c.tags;
    }
}

// This fixture shares its name with the widget under test, which is why the widget is written
// ui::MultiSelectionBar throughout.
class MultiSelectionBar : public AbServedPanelFixture
{
protected:
    // The bar refers to the instance and the model supplied by the base fixture, so it has to go
    // before they do.
    ~MultiSelectionBar() override { bar.reset(); }

    PeerTabModel& tabs() { return root->peerTabModel; }
    // Multi-selection on `tab` with `ids` shown and the first `selected` of them selected.
    void select(int tab, const Names& ids, std::size_t selected)
    {
        tabs().setCurrentTab(tab);
        PeerList shown;
        for (const auto& id : ids) {
            shown.push_back(makePeer(id));
        }
        tabs().setCurrentTabCachedPeers(shown);
        settle();
        tabs().setMultiSelectionMode(true);
        // `selected` must not exceed the number of ids, as shown[i] is not checked.
        for (std::size_t i = 0; i < selected; ++i) {
            tabs().select(shown[i]);
        }
        // Built last, because the constructor's rebuild() reads the tab, the shown peers and the
        // selection. A second select() in one test replaces the earlier bar.
        bar = std::make_unique<ui::MultiSelectionBar>(instance(), tabs(), window());
        bar->setGeometry(0, 0, 600, 32);
        bar->show();
        settle();
    }
    bool run(Task<void> task)
    {
        bool done = false;
        instance().spawn(
            [](Task<void> inner, bool& flag) -> Task<void> {
                co_await std::move(inner);
                flag = true;
            }(std::move(task), done),
            "test");
        return waitFor([&] { return done; });
    }
    std::vector<std::string> coreCalls()
    {
        // Limited to the calls that read or change peer lists, so that unrelated core traffic does
        // not upset the exact comparisons in the tests.
        return f.core.callsOf({"mainRemovePeer", "mainLoadRecentPeers", "mainGetFav", "mainStoreFav",
                               "mainLoadFavPeers", "mainRemoveDiscovered", "mainLoadLanPeers"});
    }

    std::unique_ptr<ui::MultiSelectionBar> bar;
};

TEST_F(MultiSelectionBar, DeleteOnRecentRemovesEachInOrderThenReloads)
{
    select(0, {"111", "222", "333"}, 2);
    // Forgets the calls made while setting up, leaving only those of the action itself.
    f.core.clearCalls();
    ASSERT_TRUE(run(deleteSelectedPeers(instance())));
    EXPECT_EQ(coreCalls(), (Names{"mainRemovePeer(111)", "mainRemovePeer(222)", "mainLoadRecentPeers()"}));
    EXPECT_FALSE(tabs().multiSelectionMode());
    EXPECT_EQ(toasts(), Names{"Successful"});
}

TEST_F(MultiSelectionBar, DeleteOnFavoritesStoresTheRestThenReloads)
{
    // The core's list is scripted apart from the peers shown: the delete filters this answer, not
    // the tab's cached peers.
    f.core.answer("mainGetFav", Json::array({"111", "222", "333"}));
    select(1, {"111", "222", "333"}, 2);
    f.core.clearCalls();
    ASSERT_TRUE(run(deleteSelectedPeers(instance())));
    EXPECT_EQ(coreCalls(), (Names{"mainGetFav()", "mainStoreFav([333])", "mainLoadFavPeers()"}));
    EXPECT_FALSE(tabs().multiSelectionMode());
}

// Same pattern as on the recent tab, but with the discovered peers' own remove and load calls.
TEST_F(MultiSelectionBar, DeleteOnDiscoveredRemovesEachThenReloads)
{
    select(2, {"111", "222"}, 2);
    f.core.clearCalls();
    ASSERT_TRUE(run(deleteSelectedPeers(instance())));
    EXPECT_EQ(coreCalls(), (Names{"mainRemoveDiscovered(111)", "mainRemoveDiscovered(222)", "mainLoadLanPeers()"}));
}

TEST_F(MultiSelectionBar, AFailedStepEndsTheDeleteWithoutAToast)
{
    // The first removal already fails, so neither 222 nor the reload may appear among the calls.
    // Multi-selection staying on shows that finish() was not reached.
    f.core.fail("mainRemovePeer", "gone");
    select(0, {"111", "222"}, 2);
    f.core.clearCalls();
    ASSERT_TRUE(run(deleteSelectedPeers(instance())));
    EXPECT_EQ(coreCalls(), Names{"mainRemovePeer(111)"});
    EXPECT_TRUE(tabs().multiSelectionMode());
    EXPECT_TRUE(toasts().empty());
}

TEST_F(MultiSelectionBar, DeleteOnTheAddressBookAsksTheModelAndShowsNoToast)
{
    // The book is set up on both sides: here in the model, and below as server state under the
    // same guid, so that the request finds its peers.
    auto book = useBook(Book::personal, {"work"});
    server->setState({{"ab",
                       {{"books",
                         {{book->sharedProfile()->guid,
                           {{"peers", Json::array({{{"id", "111"}}, {{"id", "222"}}})}, {"tags", Json::array()}}}}}}}});
    PeerList peers{makePeer("111"), makePeer("222")};
    book->peers.set(peers);
    select(3, {"111", "222"}, 2);
    ASSERT_TRUE(run(deleteSelectedPeers(instance())));
    const Json sent = server->requestsTo("/api/ab/peer/" + book->sharedProfile()->guid);
    // Both ids travel in the body of a single request, unlike the per-id calls on the recent and
    // discovered tabs.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Json::parse(sent[0]["body"].get<std::string>()), Json::array({"111", "222"}));
    EXPECT_FALSE(tabs().multiSelectionMode());
    EXPECT_TRUE(toasts().empty());
}

TEST_F(MultiSelectionBar, AddToFavoritesAppendsTheNewInSelectionOrderAndStoresAnUnchangedListToo)
{
    f.core.answer("mainGetFav", Json::array({"222"}));
    select(0, {"111", "222", "333"}, 0);
    // Selected from last to first, so that selection order differs from the order shown. 222 is
    // stored already and keeps its place; 333 and 111 follow in the order they were picked.
    tabs().select(tabs().currentTabCachedPeers()[2]);
    tabs().select(tabs().currentTabCachedPeers()[1]);
    tabs().select(tabs().currentTabCachedPeers()[0]);
    f.core.clearCalls();
    ASSERT_TRUE(run(addSelectedToFavorites(instance())));
    EXPECT_EQ(coreCalls(), (Names{"mainGetFav()", "mainStoreFav([222, 333, 111])"}));
    EXPECT_EQ(toasts(), Names{"Successful"});

    // Second round: the only selected id is a favorite already, yet the unchanged list is still
    // written and multi-selection still ends.
    f.core.answer("mainGetFav", Json::array({"111"}));
    select(0, {"111"}, 1);
    f.core.clearCalls();
    ASSERT_TRUE(run(addSelectedToFavorites(instance())));
    EXPECT_EQ(coreCalls(), (Names{"mainGetFav()", "mainStoreFav([111])"}));
    EXPECT_FALSE(tabs().multiSelectionMode());
}

TEST_F(MultiSelectionBar, AddToAddressBookPassesCopiesAndLeavesAtOnce)
{
    useBook(Book::personal);
    select(0, {"111", "222"}, 2);
    // Taken before the tap, so that the model's own peers can still be inspected once the mode is
    // off.
    const auto original = tabs().selectedPeers();
    bar->addressBookButton().tap();
    settle();
    EXPECT_FALSE(tabs().multiSelectionMode());
    // The lone personal book gets them at once; the selection's peers were copied, not moved.
    EXPECT_EQ(original[0]->id, "111");
    EXPECT_EQ(original[1]->id, "222");
}

TEST_F(MultiSelectionBar, EditTagPassesTheChosenTagsForTheSelectedIds)
{
    auto book = useBook(Book::personal, {"home", "work"});
    server->setState({{"ab",
                       {{"books",
                         {{book->sharedProfile()->guid,
                           {{"peers", Json::array({{{"id", "111"}}, {{"id", "222"}}})},
                            {"tags", Json::array({{{"name", "home"}}, {{"name", "work"}}})}}}}}}}});
    book->peers.set({makePeer("111"), makePeer("222")});
    select(3, {"111", "222"}, 2);
    // The action is run directly, without the dialog, so this checks separately that the bar would
    // offer it. That depends on the tags given to useBook().
    ASSERT_TRUE(bar->shownEntries().editTag);
    ASSERT_TRUE(run(changeSelectedTags(instance(), {"work"})));
    const Json sent = server->requestsTo("/api/ab/peer/update/" + book->sharedProfile()->guid);
    // A tag change sends one request per peer, in selection order, each with the id and the full
    // list of chosen tags.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Json::parse(sent[0]["body"].get<std::string>()), (Json{{"id", "111"}, {"tags", {"work"}}}));
    EXPECT_EQ(Json::parse(sent[1]["body"].get<std::string>()), (Json{{"id", "222"}, {"tags", {"work"}}}));
    EXPECT_FALSE(tabs().multiSelectionMode());
    EXPECT_EQ(toasts(), Names{"Successful"});
}

TEST_F(MultiSelectionBar, SelectAllGoesOnceAllAreSelectedAndTheCountReads)
{
    select(1, {"111", "222", "333", "444"}, 3);
    EXPECT_EQ(bar->countText().text(), "3 Selected");
    EXPECT_TRUE(bar->selectAllButton().isVisibleTo(bar.get()));
    bar->selectAllButton().tap();
    settle();
    // Called by hand after each change, because the bar does not listen to the model.
    bar->rebuild();
    EXPECT_EQ(bar->countText().text(), "4 Selected");
    EXPECT_FALSE(bar->selectAllButton().isVisibleTo(bar.get()));
    // Selecting a peer that is already selected takes it out again: 3 of 4 remain, so Select All
    // comes back.
    tabs().select(tabs().currentTabCachedPeers()[0]);
    bar->rebuild();
    EXPECT_TRUE(bar->selectAllButton().isVisibleTo(bar.get()));
    bar->closeButton().tap();
    EXPECT_FALSE(tabs().multiSelectionMode());
}

TEST_F(MultiSelectionBar, TheLeftGroupHidesWhileNothingIsSelected)
{
    select(0, {"111", "222"}, 0);
    // The recent tab does allow Delete; it is the enclosing group that is hidden. isVisibleTo()
    // takes the parents up to the bar into account, so it sees that.
    EXPECT_FALSE(bar->deleteButton().isVisibleTo(bar.get()));
    EXPECT_EQ(bar->countText().text(), "0 Selected");
    tabs().select(tabs().currentTabCachedPeers()[0]);
    // One selected peer is enough to bring the group back, with the entries this tab allows.
    bar->rebuild();
    EXPECT_TRUE(bar->deleteButton().isVisibleTo(bar.get()));
    EXPECT_TRUE(bar->favoritesButton().isVisibleTo(bar.get()));
}

} // namespace
} // namespace ui::testing
