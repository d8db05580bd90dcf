// The address book's sync from recent sessions: the model's 500 ms timer in virtual time, the
// core's recent peers, the updates the current-API books send, the switch, and the check for
// peers the core re-added after a legacy delete.

#include "testing/ab_fixture.h"

#include <control.h>
#include <fake_host.h>
#include <ffi.h>
#include <platform_ffi.h>

#include "../../helpers/testing/python_peer.h"

#include <QLabel>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

// Fixture with the sync option on and a core that answers an empty recent list, so books can be
// set up without a peer to compare. A test that wants differences sets recentPeers() as the answer
// after its books are read. The two aliases below only give the tests separate suite names.
class AbSyncTest : public testing::AbFixture
{
protected:
    void SetUp() override
    {
        AbFixture::SetUp();
        f.instance->desktopType = DesktopType::main;
        f.core.setOption("local", "sync-ab-with-recent-sessions", "Y");
        f.core.answer("mainLoadRecentPeersForAb", "[]");
    }
    // Three peers made to be compared with recentPeers(): the first differs in some members, the
    // second is marked same_server, the third has nothing new to receive.
    static Json bookPeers()
    {
        return Json::array({{{"id", "1"},
                             {"username", "old"},
                             {"hostname", "oldh"},
                             {"platform", "Linux"},
                             {"hash", "oh"},
                             {"tags", Json::array()}},
                            {{"id", "2"}, {"username", "x"}, {"same_server", true}, {"tags", Json::array()}},
                            {{"id", "3"}, {"username", "z"}, {"tags", Json::array()}}});
    }
    // Beyond the plain differences this holds a second entry for id 1, whose user name must not
    // win over the first, an entry with an id alone, which must cause no update, and the number 7,
    // which is no peer and must be passed over.
    static std::string recentPeers()
    {
        return Json::array(
                   {{{"id", "1"}, {"username", "new"}, {"hostname", "oldh"}, {"platform", "Mac OS"}, {"hash", "nh"}},
                    {{"id", "2"}, {"username", "y"}, {"hostname", "yh"}, {"hash", "h2"}},
                    {{"id", "1"}, {"username", "ignored"}},
                    {{"id", "3"}},
                    7})
            .dump();
    }
    // The personal book "pg" with the shared book "sg" of the given rule; the named one current.
    void serveBooks(int rule, const std::string& current)
    {
        // Both books hold the same peers, so a differing result between them comes from the kind
        // of book and its rule, not from the data.
        serve({{"pg", {{"peers", bookPeers()}}}, {"sg", {{"peers", bookPeers()}}}},
              Json::array({{{"guid", "sg"}, {"name", "Team"}, {"owner", "bob"}, {"rule", rule}}}));
        pullList();
        run(model().setCurrentName(current));
        settle();
        // A failed ASSERT in a helper returns from the helper only; the calling test is marked
        // failed but still runs on.
        ASSERT_EQ(model().currentName.get(), current);
        ASSERT_TRUE(model().current().initialized);
    }
    std::size_t recentReads() { return f.core.callCount("mainLoadRecentPeersForAb"); }
    std::vector<Json> updates(const std::string& guid)
    {
        std::vector<Json> bodies;
        for (const auto& request : server->requestsTo("/api/ab/peer/update/" + guid)) {
            // Json is the ordered variant, which compares objects member by member in sequence, so
            // comparing these bodies also checks the order in which members were sent.
            bodies.push_back(Json::parse(request["body"].get<std::string>()));
        }
        return bodies;
    }
    // Moves virtual time one 500 ms period per step, and settles once after the last step rather
    // than between them.
    void tick(int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i) {
            f.scheduler->advance(500);
        }
        settle();
    }
};

using AbSyncTimer = AbSyncTest;
using AbSyncFromRecent = AbSyncTest;

TEST_F(AbSyncTimer, TheFirstQualifyingTickSyncsThenEverySixth)
{
    serveBooks(2, kPersonalAddressBookName);
    // Drops the calls made while the books were set up, so the counts below start at zero.
    f.core.clearCalls();
    model().startSyncTimer();
    ASSERT_TRUE(model().hasSyncTimer());
    tick();
    EXPECT_EQ(recentReads(), 1u) << "the first tick reads every recent peer";
    EXPECT_FALSE(model().syncAllFromRecent);
    // Ticks 2 to 6 must stay quiet; the next one is the seventh, six periods after the first, and
    // the group of six after it ends on the thirteenth.
    tick(5);
    EXPECT_EQ(f.core.callCount("mainGetNewStoredPeers"), 0u);
    tick();
    EXPECT_EQ(f.core.callCount("mainGetNewStoredPeers"), 1u) << "the seventh tick, 3 s later";
    tick(6);
    EXPECT_EQ(f.core.callCount("mainGetNewStoredPeers"), 2u);
    EXPECT_EQ(recentReads(), 1u) << "no new ids read nothing more";
}

TEST_F(AbSyncTimer, NoSyncStartsUnlessSignedInWithAWritableBookRead)
{
    struct Case
    {
        const char* name;
        int rule;
        std::function<void(AbModel&, ui::UserModel&)> spoil;
    };
    // Each row but the last breaks one condition. The last has no spoil function and must sync,
    // which shows that the zero counts of the others come from the broken condition and not from a
    // timer that never fires.
    const Case cases[] = {
        {"signed out", 2, [](AbModel&, UserModel& user) { user.userName.set(""); }},
        {"list not read", 2, [](AbModel& model, UserModel&) { model.listInitialized = false; }},
        {"book not read", 2, [](AbModel& model, UserModel&) { model.current().initialized = false; }},
        {"placeholder", 2, [](AbModel& model, UserModel&) { model.currentName.set("no such book"); }},
        {"read-only book", 1, [](AbModel&, UserModel&) {}},
        {"writable shared book", 2, nullptr},
    };
    model().startSyncTimer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serveBooks(c.rule, "Team");
        if (c.spoil) {
            c.spoil(model(), root->userModel);
        }
        // Makes the coming tick a qualifying one. Otherwise a row could pass merely because its
        // tick fell between two syncs.
        model().timerCounter = 0;
        // Forces the full read, the call being counted; a sync that asks for newly stored ids
        // could leave the count unchanged even though it ran.
        model().syncAllFromRecent = true;
        const std::size_t before = recentReads();
        tick();
        EXPECT_EQ(recentReads(), before + (c.spoil ? 0 : 1));
        // Undoes the first two rows. The book's flag and the current name need no repair here,
        // since serveBooks sets the book up again and asserts both.
        root->userModel.userName.set("ann");
        model().listInitialized = true;
    }
}

TEST_F(AbSyncTimer, AnOverlappingTickDoesNothingWhileTheLockIsHeld)
{
    serveBooks(2, kPersonalAddressBookName);
    // The read is counted but never answered, so the first sync stays suspended and goes on
    // holding the lock.
    f.core.never("mainLoadRecentPeersForAb");
    model().startSyncTimer();
    tick();
    EXPECT_TRUE(model().syncFromRecentLock);
    // Twelve more ticks cover the seventh and the thirteenth, both of which would start a sync if
    // the lock were free.
    tick(12);
    EXPECT_EQ(recentReads(), 1u);
    EXPECT_EQ(f.core.callCount("mainGetNewStoredPeers"), 0u) << "the held sync blocks the later ticks";
}

TEST_F(AbSyncTimer, OnlyTheMainWindowsOwnRootRunsOneAndItStopsWithItsModel)
{
    auto session = FFI::create(*f.instance);
    session->abModel.startSyncTimer();
    EXPECT_FALSE(session->abModel.hasSyncTimer()) << "a remote tab's session root";
    f.instance->desktopType = DesktopType::remote;
    model().startSyncTimer();
    EXPECT_FALSE(model().hasSyncTimer()) << "a remote window's own root";

    // A second instance on the same scheduler, so its timer shows up in the shared pending count
    // and can be seen to go away again.
    auto other = std::make_unique<UiInstance>(f.host, f.scheduler);
    other->desktopType = DesktopType::main;
    auto otherRoot = other->registry().put<FFI>("", FFI::create(*other), true);
    const std::size_t pending = f.scheduler->pendingCount();
    otherRoot->abModel.startSyncTimer();
    EXPECT_TRUE(otherRoot->abModel.hasSyncTimer());
    EXPECT_EQ(f.scheduler->pendingCount(), pending + 1);
    // The root was also handed to the instance's registry, so both the local handle and the
    // instance are released before the count is taken.
    otherRoot.reset();
    other.reset();
    EXPECT_EQ(f.scheduler->pendingCount(), pending) << "cancelled with its model";
    // Ten periods with the model gone: a callback left behind would run here on a destroyed
    // object.
    f.scheduler->advance(5000);
}

TEST_F(AbSyncFromRecent, WithTheOptionOffTheCoreIsNeverAsked)
{
    serveBooks(2, kPersonalAddressBookName);
    f.core.setOption("local", "sync-ab-with-recent-sessions", "");
    const std::size_t before = recentReads();
    run(model()._syncFromRecent());
    EXPECT_EQ(recentReads(), before);
    EXPECT_EQ(f.core.callCount("mainGetNewStoredPeers"), 0u);
    // The flag must survive a skipped run, so that the first sync after the option is turned on
    // still reads every recent peer.
    EXPECT_TRUE(model().syncAllFromRecent);
    EXPECT_FALSE(model().syncFromRecentLock);
}

TEST_F(AbSyncFromRecent, AFullReadThenOnlyTheNewlyStoredIds)
{
    serveBooks(2, kPersonalAddressBookName);
    f.core.clearCalls();
    // The first run takes the full read, which passes an empty id list; it also clears the flag,
    // so the runs below ask for new ids instead.
    run(model()._syncFromRecent());
    const auto calls = f.core.calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "mainLoadRecentPeersForAb([])"), calls.end());

    // An empty text, an empty list, malformed JSON and a list without string ids must all count as
    // no new ids.
    for (const char* answer : {"", "[]", "not json", "[1]"}) {
        SCOPED_TRACE(answer);
        f.core.answerOnce("mainGetNewStoredPeers", answer);
        const std::size_t before = recentReads();
        run(model()._syncFromRecent());
        EXPECT_EQ(recentReads(), before) << "no new ids read nothing";
    }
    f.core.answerOnce("mainGetNewStoredPeers", R"(["2","3"])");
    f.core.clearCalls();
    run(model()._syncFromRecent());
    // The exact list fixes the order: option first, then the new ids, then a read limited to those
    // ids.
    EXPECT_EQ(f.core.calls(),
              (std::vector<std::string>{"mainGetLocalOption(sync-ab-with-recent-sessions)", "mainGetNewStoredPeers()",
                                        R"(mainLoadRecentPeersForAb(["2","3"]))"}));
    EXPECT_TRUE(updates("pg").empty()) << "the book already matches the recent peers";
}

TEST_F(AbSyncFromRecent, UpdatesCarryOnlyTheChangedMembersThenTheId)
{
    struct Case
    {
        const char* name;
        int rule;
        std::string current;
        std::string guid;
        std::vector<Json> bodies;
        bool savesCache;
    };
    // Peer 1 has the same hostname on both sides, so it is left out of the body. Peer 2 keeps its
    // own user name and hostname, leaving only its hash, which goes out for the personal book; in
    // a shared book nothing remains and no request is made. Peer 3 has no change in any row.
    const Case cases[] = {
        {"personal",
         2,
         kPersonalAddressBookName,
         "pg",
         {{{"username", "new"}, {"platform", "Mac OS"}, {"hash", "nh"}, {"id", "1"}}, {{"hash", "h2"}, {"id", "2"}}},
         true},
        {"shared rule 2", 2, "Team", "sg", {{{"username", "new"}, {"platform", "Mac OS"}, {"id", "1"}}}, false},
        {"shared rule 3", 3, "Team", "sg", {{{"username", "new"}, {"platform", "Mac OS"}, {"id", "1"}}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a reset server, so the two rows that share the guid sg do not see
        // each other's updates.
        server->reset();
        server->setState({{"tokens", {{token, "ann"}}}});
        serveBooks(c.rule, c.current);
        f.core.answer("mainLoadRecentPeersForAb", recentPeers());
        // The previous row's sync cleared this flag; without setting it again the next run would
        // ask for new ids and skip the full read.
        model().syncAllFromRecent = true;
        const std::size_t saves = savedCaches().size();
        run(model()._syncFromRecent());
        f.scheduler->runUntilIdle();
        EXPECT_EQ(updates(c.guid), c.bodies);
        // Compares against the number taken before the sync, as setting up the books may save the
        // cache too. Only the personal row sends hashes, and only it must save.
        EXPECT_EQ(savedCaches().size() > saves, c.savesCache) << "a hash change saves the cache";
        const auto book = model().currentBook();
        EXPECT_EQ(book->peers[0]->username, "new");
        EXPECT_EQ(book->peers[1]->username, "x") << "same_server keeps its user name";
        EXPECT_EQ(book->peers.size(), 3u) << "nothing is added";
        for (const auto& request : server->requestsTo("/api/ab/peer/update/" + c.guid)) {
            // Parsing into a JSON object would hide a repeated key. Python's pair hook keeps every
            // key as sent, so this checks on the raw body that id appears once and comes last.
            const std::string oracle = helpers::testing::runPython(R"(
import json, sys
pairs = json.loads(sys.stdin.read(), object_pairs_hook=lambda p: p)
print("ok" if pairs[-1][0] == "id" and [k for k, _ in pairs].count("id") == 1 else "bad")
)",
                                                                   request["body"].get<std::string>());
            EXPECT_EQ(oracle, "ok\n");
        }
        f.core.answer("mainLoadRecentPeersForAb", "[]");
    }
}

TEST_F(AbSyncFromRecent, TheSwitchWritesItsValueAndRestartsTheCount)
{
    // An instance reads whether it is a custom client once: the custom one is a window of its own.
    auto custom = std::make_unique<UiInstance>(f.host, f.scheduler);
    custom->spawn(platformFFI(*custom).init("main"));
    f.scheduler->runUntilIdle();
    auto customRoot = FFI::create(*custom);
    struct Case
    {
        bool flag;
        bool custom;
        const char* stored;
    };
    // Switching on stores Y. Switching off stores an empty value for an ordinary client but N for
    // a custom one.
    for (const Case c : {Case{true, false, "Y"}, Case{false, false, ""}, Case{false, true, "N"}}) {
        SCOPED_TRACE(c.stored);
        f.core.answer("isCustomClient", c.custom);
        AbModel& target = c.custom ? customRoot->abModel : model();
        // Both values differ from what the switch must leave behind, so the checks below cannot
        // pass on an untouched model.
        target.timerCounter = 4;
        target.syncAllFromRecent = false;
        run(target.setShouldAsync(c.flag));
        EXPECT_EQ(localOption("sync-ab-with-recent-sessions"), c.stored);
        EXPECT_EQ(target.timerCounter, 0);
        EXPECT_TRUE(target.syncAllFromRecent);
        // The ordinary instance is asked in the third row too, so a stored N must read as off
        // there as well.
        EXPECT_EQ(shouldSyncAb(*f.instance), c.flag);
    }
    customRoot.reset();
    custom.reset();
}

TEST_F(AbSyncFromRecent, APeerTheCoreReAddedAfterALegacyDeleteIsToastedOnce2sLater)
{
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        f.core.setOption("local", "sync-ab-with-recent-sessions", on ? "Y" : "");
        // With an empty ab object and a legacy book, whose data is JSON text inside the JSON, the
        // list pull ends in legacy mode, as asserted below.
        server->setState({{"ab", Json::object()},
                          {"legacy_ab",
                           {{"data", Json{{"tags", Json::array()},
                                          {"peers", Json::array({{{"id", "1"}}, {{"id", "2"}}, {{"id", "3"}}})}}
                                         .dump()}}}});
        pullList();
        ASSERT_TRUE(model().legacyMode.get());
        // Id 1 is reported gone while 2 and 3 are still stored. The check therefore asks about 1,
        // then 2, and stops, giving the two calls expected below.
        standin_core::setAnswerFunction(standin_core::symbolOf("mainPeerExists"), [](const auto& call) {
            const std::string id = call.arguments.at(0).bytes;
            return standin_core::Answer::value(standin_core::CoreValue::boolean(id != "1"));
        });
        // Removes labels left from the round before, so toasts() reports this round only.
        for (auto* label : f.instance->window()->findChildren<QLabel*>("toast")) {
            delete label;
        }
        f.core.clearCalls();
        ASSERT_TRUE(run(model().deletePeers({"1", "2", "3"})));
        // Cleared after the delete, so finding it set later proves that the delayed check set it.
        model().syncAllFromRecent = false;
        // 1900 ms and then 200 ms more bracket the 2 s delay: no tip may show before it, and one
        // must show after it.
        f.scheduler->advance(1900);
        EXPECT_TRUE(toasts().empty() || toasts() == std::vector<std::string>{"Successful"});
        f.scheduler->advance(200);
        settle();
        auto readded = toasts();
        // The delete's own success toast may or may not still be up at this point, so it is taken
        // out before comparing.
        std::erase(readded, "Successful");
        EXPECT_EQ(readded, on ? std::vector<std::string>{"synced_peer_readded_tip"} : std::vector<std::string>{});
        EXPECT_EQ(model().syncAllFromRecent, on);
        EXPECT_EQ(f.core.callCount("mainPeerExists"), on ? 2u : 0u) << "stops at the first id still stored";
        if (on) {
            auto labels = f.instance->window()->findChildren<QLabel*>("toast");
            EXPECT_EQ(labels.back()->palette().color(QPalette::WindowText), QColor::fromRgba(0xFF03A9F4));
        }
        standin_core::clearAnswer(standin_core::symbolOf("mainPeerExists"));
    }
}

} // namespace
} // namespace ui
