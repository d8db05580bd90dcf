// Peer lists against the core's global stream: reloads keep online flags by id, online answers
// change the shared records in place, only the first list of a name hears the events, and the
// window-wide root holds the recent, favourite and discovered lists.

#include "peers.h"

#include "ffi.h"

#include <app_harness.h>
#include <log_capture.h>
#include <platform_ffi.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;
using testing::InstanceFixture;

// Sends events through the core's stream, as the lists receive them in use, and runs the scheduler
// until they are handled. Lists are locals of each test body, so they are destroyed before the
// fixture's instance.
class PeersList : public ::testing::Test
{
protected:
    void SetUp() override { f.init(); }

    // An event on the main window's global stream, handled.
    void post(const Json& event)
    {
        // A failed assertion leaves only this helper, not the calling test, whose later
        // expectations still run.
        ASSERT_GT(f.core.postText("main", event.dump()), 0);
        f.scheduler->runUntilIdle();
    }
    // Leaving ids out sends an event without that key, which is not the same as sending "": the
    // first clears the list's ids, the second leaves one empty id.
    void load(const std::string& peers, std::optional<std::string> ids = std::nullopt)
    {
        Json event{{"name", "load_recent_peers"}, {"peers", peers}};
        if (ids) {
            event["ids"] = *ids;
        }
        post(event);
    }
    void online(const std::string& onlines, const std::string& offlines)
    {
        post({{"name", "callback_query_onlines"}, {"onlines", onlines}, {"offlines", offlines}});
    }
    // Reduces the records to id and flag in list order, so that a single comparison covers order,
    // duplicates and online state.
    std::vector<std::pair<std::string, bool>> states(const Peers& list)
    {
        std::vector<std::pair<std::string, bool>> out;
        for (const auto& peer : list.peers.get()) {
            out.emplace_back(peer->id, peer->online);
        }
        return out;
    }

    InstanceFixture f;
};

TEST_F(PeersList, ReloadKeepsOnlineFlagsByIdAndSetsIds)
{
    Peers recent(*f.instance, "recent peer", "load_recent_peers");
    // Counts from here on, so each later count is the sum of all notifications so far, not of the
    // last step.
    QSignalSpy notified(&recent, &RxBase::changed);
    load(R"([{"id":"1"},{"id":"2"}])", "1,2");
    EXPECT_EQ(notified.count(), 1);
    EXPECT_EQ(recent.ids, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(toString(recent.event), "UpdateEvent.load");

    online("2", "");
    EXPECT_EQ(notified.count(), 2);
    EXPECT_EQ(toString(recent.event), "UpdateEvent.online");

    // Peer 2 arrives as a new record with a new alias and takes its online flag from the old one.
    // Peer 3 was not listed before and starts offline, and peer 1 disappears.
    load(R"([{"id":"2","alias":"two"},{"id":"3"}])");
    EXPECT_EQ(notified.count(), 3);
    EXPECT_EQ(states(recent), (std::vector<std::pair<std::string, bool>>{{"2", true}, {"3", false}}));
    EXPECT_TRUE(recent.ids.empty()) << "no ids in the event";
    EXPECT_EQ(recent.peers[0]->alias, "two");

    // An empty peers text is a valid, empty answer and notifies, unlike a missing key. The empty
    // ids text splits into one empty piece.
    load("", "");
    EXPECT_EQ(notified.count(), 4);
    EXPECT_TRUE(recent.peers.empty()) << "an empty peers text empties the list";
    EXPECT_EQ(recent.ids, std::vector<std::string>{""});
}

TEST_F(PeersList, BadPeersTextsEmptyTheListAMissingOneChangesNothing)
{
    testing::LogCapture log;
    Peers recent(*f.instance, "recent peer", "load_recent_peers");
    QSignalSpy notified(&recent, &RxBase::changed);
    // One text for each way of failing: not JSON at all, JSON that is no list, and a list whose
    // second record is refused after a good first one.
    for (const char* bad : {"not json", R"({"id":"1"})", R"([{"id":"1"},{"hostname":3}])"}) {
        SCOPED_TRACE(bad);
        // Refills the list before each bad text; otherwise it would already be empty from the
        // round before and the check would prove nothing.
        load(R"([{"id":"9"}])");
        ASSERT_EQ(recent.peers.size(), 1u);
        const int before = notified.count();
        load(bad, "9");
        EXPECT_TRUE(recent.peers.empty());
        EXPECT_EQ(notified.count(), before + 1) << "the reload still notifies";
        EXPECT_EQ(recent.ids, std::vector<std::string>{"9"});
    }
    // One line per bad text. The refills in between decode well and log nothing under this prefix.
    EXPECT_EQ(log.countPrefix("peers(): "), 3u);

    load(R"([{"id":"9"}])", "9");
    const int before = notified.count();
    // The ids text "1" is present but must not be taken over: without a peers text the event is
    // dropped before ids are touched, so "9" stays.
    post({{"name", "load_recent_peers"}, {"ids", "1"}});
    EXPECT_EQ(notified.count(), before) << "no peers: nothing notified";
    EXPECT_EQ(recent.peers.size(), 1u);
    EXPECT_EQ(recent.ids, std::vector<std::string>{"9"});
}

TEST_F(PeersList, OnlineEventsNotifyOnlyOnAChangeAndReachEveryRecordOfAnId)
{
    Peers recent(*f.instance, "recent peer", "load_recent_peers");
    // The id 1 appears twice on purpose, to show that an update does not stop at the first match.
    load(R"([{"id":"1"},{"id":"2"},{"id":"1","alias":"again"}])");
    // Both spies are created after the load, so its notification is not counted.
    QSignalSpy notified(&recent, &RxBase::changed);
    QSignalSpy rows(&recent.peers, &RxListBase::itemsChanged);
    // Holds the pointer itself, so the later comparison tests object identity and not equal
    // contents.
    const auto first = recent.peers[0];

    // Two records of id 1 change, 7 is not listed and 2 is offline already: two flags flip, but
    // listeners are told once.
    online("1,7", "2");
    EXPECT_EQ(notified.count(), 1);
    EXPECT_EQ(rows.count(), 1) << "the rows are re-read";
    EXPECT_EQ(states(recent), (std::vector<std::pair<std::string, bool>>{{"1", true}, {"2", false}, {"1", true}}));
    EXPECT_EQ(recent.peers[0], first) << "the same record, changed in place";

    // Peer 1 is online and peer 2 offline already, so no flag flips and nothing is announced.
    online("1", "2,7");
    EXPECT_EQ(notified.count(), 1) << "nothing changed";
    online("", "1");
    EXPECT_EQ(notified.count(), 2);
    EXPECT_EQ(states(recent), (std::vector<std::pair<std::string, bool>>{{"1", false}, {"2", false}, {"1", false}}));

    // Peer 2 is offline, so its onlines entry would cause a change if the event were accepted; the
    // unchanged count shows that both texts are required.
    post({{"name", "callback_query_onlines"}, {"onlines", "2"}});
    EXPECT_EQ(notified.count(), 2) << "no offlines: ignored";
}

TEST_F(PeersList, OnlyTheFirstListOfANameGetsTheEvents)
{
    Peers first(*f.instance, "recent peer", "load_recent_peers");
    // Shares both name and load event with the first list, so neither of its handlers takes effect
    // and it stays empty.
    Peers second(*f.instance, "recent peer", "load_recent_peers");
    // Has a name of its own, so it hears the same online event as the first list.
    Peers other(*f.instance, "fav peer", "load_fav_peers");
    QSignalSpy secondNotified(&second, &RxBase::changed);
    load(R"([{"id":"1"}])");
    post({{"name", "load_fav_peers"}, {"peers", R"([{"id":"5"}])"}});
    online("1,5", "");
    EXPECT_EQ(first.peers.size(), 1u);
    EXPECT_TRUE(first.peers[0]->online);
    EXPECT_EQ(other.peers.size(), 1u);
    EXPECT_TRUE(other.peers[0]->online);
    EXPECT_TRUE(second.peers.empty());
    EXPECT_EQ(secondNotified.count(), 0);
}

TEST_F(PeersList, AnOwnersListIsReadOnEveryLoad)
{
    PeerList owned{std::make_shared<Peer>(Peer{"1", "", "", "", "", ""})};
    // The callback copies the vector but shares the records, so a flag changed through the list
    // also changes the owner's record. The capture by reference lets the next load see what was
    // added to owned.
    Peers group(*f.instance, "group peer", "load_group_peers", [&owned] { return std::optional(owned); });
    ASSERT_EQ(group.peers.size(), 1u) << "the owner's list at once";
    online("1", "");
    // The list does not notice this by itself; the new record appears only when the load event
    // makes it ask the callback again.
    owned.push_back(std::make_shared<Peer>(Peer{"2", "", "", "", "", ""}));
    QSignalSpy notified(&group, &RxBase::changed);
    // No peers text is needed here, because the owner's callback replaces it.
    post({{"name", "load_group_peers"}});
    EXPECT_EQ(notified.count(), 1);
    EXPECT_EQ(states(group), (std::vector<std::pair<std::string, bool>>{{"1", true}, {"2", false}}));
}

TEST_F(PeersList, TheWindowWideRootsThreeListsAreFilledByTheDemoCore)
{
    const auto root = FFI::create(*f.instance);
    // The root has to be registered before globalFFI can find it.
    f.instance->registry().put<FFI>("", root, true);
    ASSERT_EQ(globalFFI(*f.instance), root.get());
    const Peers& recent = root->recentPeersModel;
    const Peers& fav = root->favoritePeersModel;
    const Peers& lan = root->lanPeersModel;
    // The instance is passed as a parameter and not captured: a coroutine keeps its parameters in
    // its own frame, while the captures of this temporary lambda would be gone after the
    // statement.
    f.instance->spawn([](UiInstance& instance) -> Task<void> {
        (void)co_await callCore(instance, [](bridge::TarnwickImpl& core) { return core.mainLoadRecentPeers(); });
        (void)co_await callCore(instance, [](bridge::TarnwickImpl& core) { return core.mainLoadFavPeers(); });
        (void)co_await callCore(instance, [](bridge::TarnwickImpl& core) { return core.mainLoadLanPeers(); });
        // Queried after the three loads, since an online answer only changes records already
        // listed. The ids live in the coroutine frame, so the reference captured below stays valid
        // during the awaited call.
        const std::vector<std::string> ids{"987654321", "111"};
        (void)co_await callCore(instance, [&ids](bridge::TarnwickImpl& core) { return core.queryOnlines(ids); });
    }(*f.instance));
    f.scheduler->runUntilIdle();
    // The demo peer first, then the demo's other peers of that list.
    for (const auto& [list, count] : {std::pair{&recent, 7u}, {&fav, 3u}, {&lan, 3u}}) {
        SCOPED_TRACE(list->name);
        // The size is asserted first so that reading element 0 below cannot run past an empty
        // list.
        ASSERT_EQ(list->peers.size(), count);
        EXPECT_EQ(list->peers[0]->alias, "Demo peer");
        EXPECT_TRUE(list->peers[0]->online);
    }
}

} // namespace
} // namespace ui
