// The loader of every known peer: its merge, its online-query rule in virtual time, the online
// answers it applies, and what clear leaves behind.

#include "all_peers_loader.h"

#include <testing/peers_view_fixture.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

// Returns a shared record, the form in which a PeerList holds its peers.
std::shared_ptr<Peer> record(std::string id, std::string alias = "", bool online = false,
                             std::vector<std::string> tags = {})
{
    auto p = std::make_shared<Peer>();
    p->id = std::move(id);
    p->alias = std::move(alias);
    p->online = online;
    p->tags = std::move(tags);
    return p;
}

std::vector<std::string> idsOf(const std::vector<Peer>& peers)
{
    std::vector<std::string> out;
    for (const auto& p : peers) {
        out.push_back(p.id);
    }
    return out;
}

// Peers with ids counting up from "100", all offline: plain(3) gives 100, 101 and 102.
std::vector<Peer> plain(int count)
{
    std::vector<Peer> out;
    for (int i = 0; i < count; ++i) {
        Peer p;
        p.id = std::to_string(100 + i);
        out.push_back(p);
    }
    return out;
}

TEST(AllPeersLoaderMerge, TheMergeTable)
{
    const auto book = record("1", "Book alias", false, {"work"});
    const PeerList books{book, record("", "no id")};
    const PeerList group{record("2", "Group"), record("1", "Group copy")};
    const PeerList lan{record("3", "", true), record("2", "", true)};
    const PeerList recent{record("1", "Recent", true), record("4")};
    // Of the recent ids, "4" and "1" already have records, the empty one is skipped, and "5" comes
    // twice but is added once.
    const auto merged = mergeAutocompletePeers(books, group, lan, recent, {"4", "", "5", "1", "5"});
    EXPECT_EQ(idsOf(merged), (std::vector<std::string>{"1", "2", "3", "4", "5"}))
        << "in list order, then the recent ids without a record; empty ids skipped";
    EXPECT_EQ(merged[0].alias, "Book alias") << "the first list with the id supplies the fields";
    EXPECT_TRUE(merged[0].online) << "its recent copy is online";
    EXPECT_EQ(merged[1].alias, "Group");
    EXPECT_TRUE(merged[1].online) << "the LAN copy is online";
    Peer bare;
    bare.id = "5";
    EXPECT_EQ(merged[4], bare) << "the id alone";
    // Copies: what the loader changes never reaches the lists' records.
    auto changed = merged;
    // Changes both a nested list and a flag, so sharing of either with the book's record would
    // show in the checks below.
    changed[0].tags.push_back("home");
    changed[0].online = false;
    EXPECT_EQ(book->tags, std::vector<std::string>{"work"});
    EXPECT_FALSE(book->online);
}

TEST(AllPeersLoaderMerge, QueryIdsAndOnlineStates)
{
    auto peers = plain(25);
    // Index 3 becomes empty and index 4 repeats "102". The query then takes 100, 101 and 102,
    // skips two entries and goes on with 17 more, 105 to 121.
    peers[3].id = "";
    peers[4].id = peers[2].id;
    const auto ids = autocompleteOnlineQueryIds(peers);
    ASSERT_EQ(ids.size(), kMaxQueryIds) << "the first 20 distinct non-empty ids";
    EXPECT_EQ(ids[3], "105");
    EXPECT_EQ(ids.back(), "121");

    // The starting states are 100 offline, 101 and 102 online, 103 offline; each case works on a
    // fresh copy of them.
    std::vector<Peer> list = plain(4);
    list[1].online = true;
    list[2].online = true;
    struct Case
    {
        std::string name;
        std::set<std::string> onlines, offlines;
        std::vector<bool> want;
        bool changed;
    };
    // In the first case 100 goes online, 101 goes offline and 102, named in neither set, stays
    // online. The other three leave all states as they were and must therefore report no change.
    const std::vector<Case> cases{
        {"online and offline", {"100"}, {"101"}, {true, false, true, false}, true},
        {"in both counts as online", {"102"}, {"102"}, {false, true, true, false}, false},
        {"unknown ids", {"999"}, {"998"}, {false, true, true, false}, false},
        {"offline already", {}, {"103"}, {false, true, true, false}, false},
    };
    for (const auto& c : cases) {
        auto copy = list;
        EXPECT_EQ(updateAutocompletePeerOnlineStates(copy, c.onlines, c.offlines), c.changed) << c.name;
        std::vector<bool> got;
        for (const auto& p : copy) {
            got.push_back(p.online);
        }
        EXPECT_EQ(got, c.want) << c.name;
    }
}

// A loader attached to the fixture's window, with an owner that applies each change at once and
// counts it. The core's answers to the loads and queries carry nothing, so the lists and states
// change only when a test says so.
class AllPeersLoaderTest : public testing::PeersViewFixture
{
protected:
    AllPeersLoaderTest()
    {
        // The tests post the lists and the online answers themselves.
        for (const char* method : {"queryOnlines", "mainLoadRecentPeers", "mainLoadLanPeers"}) {
            f.core.answer(method, nullptr);
        }
        // The function is run before the count goes up, so rebuilds counts the changes already
        // applied to the loader.
        loader.init([this](std::function<void()> apply) {
            apply();
            ++rebuilds;
        });
        f.core.clearCalls();
    }
    void online(const std::string& onlines, const std::string& offlines)
    {
        // Sends the answer as JSON text through the core's event stream, so the registered handler
        // and the splitting of the ids are tested too. settle lets it be delivered.
        f.core.postText("main",
                        Json{{"name", "callback_query_onlines"}, {"onlines", onlines}, {"offlines", offlines}}.dump());
        settle();
    }

    AllPeersLoader loader{instance()};
    int rebuilds = 0;
};

TEST_F(AllPeersLoaderTest, GetAllPeersMergesTheWindowsListsAndFollowsThem)
{
    // init has already subscribed, so this load merges by itself and sets loaded. The count and
    // the flag are reset afterwards, or getAllPeers would return at once.
    root->lanPeersModel.updatePeers({{"name", "load_lan_peers"}, {"peers", R"([{"id":"3"}])"}});
    rebuilds = 0;
    loader.loaded = false;
    instance().spawn(loader.getAllPeers());
    settle();
    EXPECT_TRUE(loader.loaded);
    EXPECT_FALSE(loader.loading);
    EXPECT_EQ(rebuilds, 1);
    const auto calls = f.core.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "mainLoadRecentPeers()"), 1) << "the recent list is empty";
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "mainLoadLanPeers()"), 0) << "the LAN list is there";
    instance().spawn(loader.getAllPeers());
    EXPECT_EQ(rebuilds, 1) << "loaded: the second call does nothing";
    // Id 7 has a record and 8 is only named in the ids, so 8 joins the merged list as a bare peer
    // at the end.
    root->recentPeersModel.updatePeers(
        {{"name", "load_recent_peers"}, {"peers", R"([{"id":"7","alias":"Recent"}])"}, {"ids", "7,8"}});
    EXPECT_EQ(idsOf(loader.peers), (std::vector<std::string>{"3", "7", "8"})) << "the recent list's load merges";
    auto book = useBook(testing::Book::personal);
    book->peers.set({record("9", "Book")});
    // Runs the book's registered listeners directly, the loader's among them.
    for (const auto& [key, callback] : root->abModel.peerUpdateListeners) {
        callback();
    }
    EXPECT_EQ(idsOf(loader.peers).front(), "9") << "a book's change merges again, books first";
    const int before = rebuilds;
    root->favoritePeersModel.updatePeers({{"name", "load_fav_peers"}, {"peers", R"([{"id":"6"}])"}});
    EXPECT_EQ(rebuilds, before) << "the favourites are not followed";
}

TEST_F(AllPeersLoaderTest, TheQueryRule)
{
    loader.queryOnlines(plain(25));
    // One millisecond short of the delay, so the next step of 1 ms lands exactly on it.
    advance(AllPeersLoader::kQueryDelayMs - 1);
    EXPECT_TRUE(queries().empty()) << "not before 300 ms";
    advance(1);
    ASSERT_EQ(queries().size(), 1u);
    EXPECT_TRUE(queries()[0].starts_with("queryOnlines([100, 101,")) << queries()[0];
    EXPECT_TRUE(queries()[0].ends_with(" 119])")) << "the first 20: " << queries()[0];
    EXPECT_EQ(loader.lastQueryTime, f.scheduler->nowMs());

    // The same set within 5 s: nothing; after 5 s it is asked again.
    f.core.clearCalls();
    // Counting from the first query, the same 20 ids are offered at 1000 ms and dropped, and by
    // 2000 ms nothing has been sent. The next offer comes at 7000 ms, past the 5000 ms limit, and
    // goes out after the usual delay.
    advance(1000);
    loader.queryOnlines(plain(20));
    advance(1000);
    EXPECT_TRUE(queries().empty());
    advance(AllPeersLoader::kNoRepeatMs);
    loader.queryOnlines(plain(20));
    advance(AllPeersLoader::kQueryDelayMs);
    EXPECT_EQ(queries().size(), 1u);

    // Each call re-arms the one timer; a text that matches nothing cancels it.
    f.core.clearCalls();
    // The first call would fire at 300 ms, but the second, at 200 ms, moves that to 500. At 400
    // nothing has gone out; at 500 only the later set of three ids is sent.
    loader.queryOnlines(plain(2));
    advance(200);
    loader.queryOnlines(plain(3));
    advance(200);
    EXPECT_TRUE(queries().empty());
    advance(100);
    EXPECT_EQ(queries(), std::vector<std::string>{"queryOnlines([100, 101, 102])"});
    loader.queryOnlines(plain(1));
    advance(100);
    loader.queryOnlines({});
    advance(1000);
    EXPECT_EQ(queries().size(), 1u) << "cancelled, nothing sent";
}

TEST_F(AllPeersLoaderTest, AFailedQueryKeepsTheLastSetAndTime)
{
    loader.queryOnlines(plain(2));
    advance(AllPeersLoader::kQueryDelayMs);
    // The values left by the successful query, to be compared after the failing one.
    const auto set = loader.lastQueriedIds;
    const auto time = loader.lastQueryTime;
    f.core.fail("queryOnlines", "core down");
    // Three ids instead of two, so the rule against repeats does not hold this query back and it
    // does reach the failing core.
    loader.queryOnlines(plain(3));
    advance(AllPeersLoader::kQueryDelayMs);
    EXPECT_EQ(loader.lastQueriedIds, set);
    EXPECT_EQ(loader.lastQueryTime, time);
}

TEST_F(AllPeersLoaderTest, OnlineAnswersReachPeersAndTheShownOnes)
{
    loader.peers = plain(3);
    // The shown list holds only 103, which is not among the loader's peers, so the two lists can
    // be checked apart.
    loader.queryOnlines({plain(4)[3]});
    // The empty piece is dropped and "unknown" matches no peer. 100 changes in peers and 103 in
    // the shown list, yet the owner is told once.
    online("100,,103,unknown", "101");
    EXPECT_TRUE(loader.peers[0].online);
    EXPECT_FALSE(loader.peers[1].online);
    EXPECT_TRUE(loader.shownPeers[0].online) << "the shown list is applied too";
    EXPECT_EQ(rebuilds, 1);
    online("100", "");
    EXPECT_EQ(rebuilds, 1) << "nothing changed, no rebuild";
    // No flag changes, but the loader now remembers an empty answer as its last one.
    online("", "");
    EXPECT_TRUE(loader.peers[0].online) << "empty texts change nothing";
    EXPECT_EQ(rebuilds, 1);
    // Sent again because a merge applies only the last answer, and that was the empty one. The
    // record loaded next is offline by itself, so its online state can come only from this text.
    online("100", "");
    root->recentPeersModel.updatePeers({{"name", "load_recent_peers"}, {"peers", R"([{"id":"100"}])"}});
    ASSERT_EQ(loader.peers.size(), 1u);
    EXPECT_TRUE(loader.peers[0].online) << "a merge keeps the states already received";
}

TEST_F(AllPeersLoaderTest, AfterClearNothingReachesIt)
{
    loader.peers = plain(2);
    loader.loaded = true;
    loader.queryOnlines(plain(2));
    advance(AllPeersLoader::kQueryDelayMs);
    const auto set = loader.lastQueriedIds;
    // A query in flight when the loader is cleared.
    advance(AllPeersLoader::kNoRepeatMs);
    // The query is sent but its answer never comes, so its coroutine is still waiting when clear
    // runs.
    f.core.never("queryOnlines");
    loader.queryOnlines(plain(1));
    advance(AllPeersLoader::kQueryDelayMs);
    loader.clear();
    f.core.clearCalls();
    const int before = rebuilds;
    // From here each way in is tried after clear: an online answer, a new query and a list change.
    online("100,101", "");
    loader.queryOnlines(plain(2));
    advance(AllPeersLoader::kQueryDelayMs);
    root->recentPeersModel.updatePeers({{"name", "load_recent_peers"}, {"peers", R"([{"id":"5"}])"}});
    EXPECT_FALSE(loader.peers[0].online);
    EXPECT_TRUE(queries().empty());
    EXPECT_EQ(rebuilds, before);
    EXPECT_EQ(idsOf(loader.peers), (std::vector<std::string>{"100", "101"})) << "peers stay";
    EXPECT_TRUE(loader.loaded);
    EXPECT_TRUE(loader.shownPeers.empty());
    // Still the two ids of the first query; the one left in flight has not recorded its own.
    EXPECT_EQ(loader.lastQueriedIds, set);
}

} // namespace
} // namespace ui
