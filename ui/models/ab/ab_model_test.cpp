// The address-book model against the scripted account server: the list pull and its dialect,
// the edits with what follows each, the queries of the current book, and the cache kept by the
// core.

#include "testing/ab_fixture.h"

#include <control.h>
#include <log_capture.h>
#include <platform_ffi.h>
#include <text_helpers.h>

#include "../../helpers/testing/python_peer.h"

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

// The fixture's scripted server feeds the list and edit tests through real pulls, while the query
// tests plant books in memory with `book` and need no server data. The four suite names below are
// aliases of this one class, so they differ only in how the tests are grouped. Tests read results
// from three places: the model's state, the server's request log and the calls recorded by the
// scripted core.
class AbModelTest : public testing::AbFixture
{
protected:
    std::vector<std::string> names() { return model().addressBookNames(); }
    std::size_t sent(const std::string& path) { return server->requestsTo(path).size(); }
    // The token is registered again right after the reset so that later requests still belong to
    // "ann". The request log starts afresh too, which lets a test count from zero after an earlier
    // pull.
    void resetServer()
    {
        server->reset();
        server->setState({{"tokens", {{token, "ann"}}}});
    }
    static Json profile(const std::string& guid, const std::string& name, int rule = 2, Json info = nullptr)
    {
        return {{"guid", guid}, {"name", name}, {"owner", "bob"}, {"info", info}, {"rule", rule}};
    }
    // An in-memory book already pulled, for the queries.
    std::shared_ptr<Ab> book(const std::string& name, int rule = 2, Json info = nullptr)
    {
        // The empty weak pointer leaves the book without a model to report to, so a test sees only
        // what it does itself. The last argument marks the book as personal, decided by its name
        // alone.
        auto b = std::make_shared<Ab>(*f.instance, std::weak_ptr<AbModel*>(),
                                      AbProfile{"g-" + name, name, {}, std::move(info), rule},
                                      name == kPersonalAddressBookName);
        // Marks the book as already pulled, so making it current does not count as a first pull.
        b->initialized = true;
        // The list is copied, extended and set as a whole. Books keep the order in which a test
        // adds them, and the expectations on `idExistIn` and `addressBooksCanWrite` depend on that
        // order.
        auto books = model().addressbooks.get();
        books.push_back(b);
        model().addressbooks.set(books);
        return b;
    }
};

using AbModelListPull = AbModelTest;
using AbModelEdits = AbModelTest;
using AbModelQueries = AbModelTest;
using AbModelCache = AbModelTest;

TEST_F(AbModelListPull, NoPersonalBookMeansTheLegacyBookAlone)
{
    // A server can lack a personal book in two ways: the request itself fails with 404, or it
    // succeeds but carries no guid. Both have to end in legacy mode.
    for (const bool answered : {false, true}) {
        SCOPED_TRACE(answered ? "200 without guid" : "404");
        resetServer();
        // Planting a book first shows that the legacy book replaces the list instead of being
        // added to it.
        model().addressbooks.set({book("Old")});
        Json ab{{"settings", Json::object()}, {"profiles", Json::array()}};
        if (answered) {
            ab["personal"] = nullptr;
        }
        server->setState({{"ab", ab}});
        pullList();
        EXPECT_EQ(names(), std::vector<std::string>{kLegacyAddressBookName});
        EXPECT_TRUE(model().legacyMode.get());
        // The settings and shared profiles belong to the newer dialect, so once legacy mode is
        // chosen neither may be requested.
        EXPECT_EQ(sent("/api/ab/settings"), 0u);
        EXPECT_EQ(sent("/api/ab/shared/profiles"), 0u);
    }
}

TEST_F(AbModelListPull, NoSharedBooksLeavesThePersonalOneWithoutAnError)
{
    // The state has no "profiles" key at all. That must be read as having no shared books, not as
    // a failed pull, so the error stays empty and the personal book remains.
    server->setState({{"ab", {{"personal", "pg"}, {"settings", {{"max_peer_one_ab", 30}}}}}});
    pullList();
    EXPECT_EQ(names(), std::vector<std::string>{kPersonalAddressBookName});
    EXPECT_EQ(model().listPullError.get(), "");
    EXPECT_EQ(model().maxPeerOneAb, 30);
    // No book was chosen before the pull, so the current name falls to the personal book.
    EXPECT_EQ(model().currentName.get(), kPersonalAddressBookName);
    EXPECT_FALSE(model().legacyMode.get());
}

TEST_F(AbModelListPull, ProfilesArePagedAndALaterOneOfTheSameNameReplacesTheEarlier)
{
    Json profiles = Json::array();
    // With 100 profiles a page, 250 of them need three requests: two full pages and a last one of
    // 50.
    for (int i = 0; i < 250; ++i) {
        profiles.push_back(profile("s" + std::to_string(i), "Book " + std::to_string(i)));
    }
    // Index 200 is on the third page and takes a name already used at index 3 on the first, so the
    // duplicate has to be found across pages. "Book 200" disappears, leaving 249 distinct names.
    profiles[200] = profile("late", "Book 3", 3);
    serve(Json::object(), profiles);
    pullList();
    const Json asked = server->requestsTo("/api/ab/shared/profiles");
    ASSERT_EQ(asked.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // Pages are numbered from 1, so the first query is "current=1&pageSize=100" and the last
        // "current=3&pageSize=100".
        EXPECT_EQ(asked[i]["query"], "current=" + std::to_string(i + 1) + "&pageSize=100");
    }
    EXPECT_EQ(names().size(), 250u) << "the personal book and 249 names";
    auto replaced = ab("Book 3");
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->profile.guid, "late");
    EXPECT_EQ(replaced->profile.rule, 3);
    // The personal book is at index 0 and "Book 0" at 1, which puts "Book 3" at 4. The later
    // profile replaces the content but does not move to the end.
    EXPECT_EQ(names()[4], "Book 3") << "in the place of the first";
}

TEST_F(AbModelListPull, AVanishedCurrentBookFallsBackToThePersonalOne)
{
    serve({{"sg", {{"peers", peers(2)}}}}, Json::array({profile("sg", "Team")}));
    pullList();
    // Choosing a book also pulls it, which is why its two peers are there without another list
    // pull.
    run(model().setCurrentName("Team"));
    EXPECT_EQ(model().currentName.get(), "Team");
    EXPECT_EQ(model().currentAbPeers().size(), 2u);
    // The new server state no longer offers "Team" while it is still the current book, so the next
    // list pull has to drop it and choose another.
    serve(Json::object(), Json::array());
    pullList();
    EXPECT_EQ(names(), std::vector<std::string>{kPersonalAddressBookName});
    EXPECT_EQ(model().currentName.get(), kPersonalAddressBookName);
}

TEST_F(AbModelListPull, EarlyReturnsInOrderAndAForcedCurrentPull)
{
    serve({{"pg", {{"peers", peers(1)}}}});
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        std::optional<ForcePullAb> force;
    };
    // Each case sets up a single condition that must stop a pull before it sends anything. The
    // first four use the strongest force to show that force does not override them; the last has
    // none, since a force would rightly pull again.
    const Case cases[] = {
        {"disabled", [&] { f.core.answer("isDisableAb", true); }, ForcePullAb::listAndCurrent},
        {"nobody signed in", [&] { root->userModel.userName.set(""); }, ForcePullAb::listAndCurrent},
        {"network error", [&] { root->userModel.networkError.set("offline"); }, ForcePullAb::listAndCurrent},
        {"pulling", [&] { model().pulling = true; }, ForcePullAb::listAndCurrent},
        {"initialized without force", [&] { model().initialized = true; }, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = server->requests().size();
        c.arrange();
        run(model().pullAb(c.force));
        EXPECT_EQ(server->requests().size(), before);
        // Every condition is undone after each round, whichever case set it. Otherwise a leftover
        // would block the following cases and hide whether their own condition works.
        f.core.clearScript("isDisableAb");
        root->userModel.userName.set("ann");
        root->userModel.networkError.set("");
        model().pulling = false;
        model().initialized = false;
    }
    // A full pull has to come first, because a forced pull of the current book needs a list with a
    // current book in it. The log is then reset so that only the forced pull is counted.
    pullList();
    resetServer();
    serve({{"pg", {{"peers", peers(1)}}}});
    run(model().pullAb(ForcePullAb::current));
    EXPECT_EQ(sent("/api/ab/personal"), 0u) << "the list stays";
    EXPECT_EQ(sent("/api/ab/peers"), 1u);
    EXPECT_EQ(sent("/api/ab/tags/pg"), 1u);
}

TEST_F(AbModelListPull, AFailingPersonalRequestKeepsTheBooksAndWritesNoCache)
{
    serve({{"pg", {{"peers", peers(1)}}}}, Json::array({profile("sg", "Team")}));
    pullList();
    // The successful pull may have saved the cache, so its calls are forgotten here and the last
    // check counts only saves after the failure.
    f.core.clearCalls();
    server->scenario({{"path", "/api/ab/personal"}, {"status", 500}, {"body", R"({"error":"down"})"}});
    pullList();
    EXPECT_EQ(names(), (std::vector<std::string>{kPersonalAddressBookName, "Team"}));
    // The message joins a fixed key with the server's own error text. `abPullError` gives the same
    // value because the list's error takes precedence over the current book's.
    EXPECT_EQ(model().listPullError.get(), "pull_ab_failed_tip: down");
    EXPECT_EQ(model().abPullError().get(), "pull_ab_failed_tip: down");
    EXPECT_EQ(f.core.callCount("mainSaveAb"), 0u);
}

TEST_F(AbModelEdits, WhatFollowsEachEdit)
{
    serve({{"pg", {{"peers", {peer("1"), peer("2")}}, {"tags", {{{"name", "a"}, {"color", 5}}}}}}},
          {profile("sg", "Team")});
    pullList();
    int refreshes = 0;
    // Counts the load events that `_refreshTab` raises. Together with the listener and the signal
    // below, it separates the three ways in which an edit can be announced.
    platformFFI(*f.instance)
        .registerEventHandler("load_address_book_peers", "test", [&](const PlatformFFI::Event&) -> Task<void> {
            ++refreshes;
            co_return;
        });
    int callbacks = 0;
    model().addPeerUpdateListener([&] { ++callbacks; });
    int notified = 0;
    QObject::connect(&personal()->peers, &RxBase::changed, [&] { ++notified; });
    struct Case
    {
        const char* name;
        std::function<Task<bool>()> edit;
        bool notifies;
        bool refreshesTab;
        bool callsBack;
        bool saves;
        // Every edit but one goes to the personal book, which is then re-read. The shared password
        // is changed in "Team", so the personal book must not be pulled for it.
        bool rePullsPersonal = true;
    };
    // The cases run in order on the same data: "b" is added, renamed to "c", coloured and then
    // deleted. Peer "1" has to survive for the later edits and for the final check, so the
    // deletion takes "2".
    const Case cases[] = {
        {"tags", [&] { return model().changeTagForPeers({"1"}, {"a"}); }, true, false, false, true},
        {"add tags", [&] { return model().addTags({"b"}); }, false, false, false, true},
        {"rename", [&] { return model().renameTag("b", "c"); }, false, false, false, true},
        {"colour", [&] { return model().setTagColor("c", 9); }, false, false, false, true},
        {"delete tag", [&] { return model().deleteTag("c"); }, false, false, false, true},
        {"alias", [&] { return model().changeAlias("1", "x"); }, true, false, false, true},
        {"note", [&] { return model().changeNote("1", "n"); }, true, false, false, false},
        {"delete peers", [&] { return model().deletePeers({"2"}); }, true, true, true, true},
        {"shared password", [&] { return model().changeSharedPassword("Team", "1", "pw"); }, false, false, false, false,
         false},
        {"hash", [&] { return model().changePersonalHashPassword("1", "h"); }, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.core.clearCalls();
        // The request log keeps growing over the loop, so each case compares with the count taken
        // just before its edit.
        const auto pulls = sent("/api/ab/tags/pg");
        refreshes = callbacks = notified = 0;
        (void)run(c.edit());
        // Lets any work still queued after the edit's answer finish before the counters are read.
        f.scheduler->runUntilIdle();
        EXPECT_EQ(sent("/api/ab/tags/pg"), pulls + (c.rePullsPersonal ? 1 : 0));
        // A re-pull notifies the peer list by itself, so a case such as "add tags" counts as
        // notified although its own flag is false. Only the shared password case expects silence.
        EXPECT_EQ(notified > 0, c.notifies || c.rePullsPersonal) << notified;
        EXPECT_EQ(refreshes > 0, c.refreshesTab);
        EXPECT_EQ(callbacks, c.callsBack ? 1 : 0);
        EXPECT_EQ(f.core.callCount("mainSaveAb"), c.saves ? 1u : 0u);
    }
    // The books were re-read after the edits, so these values show that the server took the
    // changes.
    EXPECT_EQ(personal()->findPeer("1")->note, "n");
    EXPECT_EQ(personal()->findPeer("2"), nullptr);
}

TEST_F(AbModelEdits, AddingByIdTagsAndTheSelection)
{
    serve({{"pg", {{"peers", {peer("1")}}, {"tags", {{{"name", "a"}, {"color", 5}}}}}}});
    pullList();
    const auto before = server->requests().size();
    // An id already in the book is refused locally, with the error text as the answer and no
    // request sent.
    EXPECT_EQ(run(model().addIdToCurrent("1", "", "", {}, "")),
              std::optional<std::string>("1 already exists in address book My address book"));
    EXPECT_EQ(server->requests().size(), before);

    // "gone" is not a tag of this book, so it is dropped while "a" stays. The empty password is
    // left out of the body altogether rather than sent as an empty string.
    EXPECT_EQ(run(model().addIdToCurrent("2", "Desk", "", {"a", "gone"}, "n")), std::nullopt);
    const Json added = Json::parse(server->requestsTo("/api/ab/peer/add/pg")[0]["body"].get<std::string>());
    EXPECT_EQ(added, Json::parse(R"({"id":"2","alias":"Desk","note":"n","tags":["a"]})"))
        << "no empty password, the book's tags only";
    EXPECT_EQ(model().currentAbPeers().size(), 2u);
    EXPECT_EQ(run(model().addPeersTo({peer("3")}, "Nowhere")),
              std::optional<std::string>("no such addressbook: Nowhere"));

    EXPECT_TRUE(run(model().addTags({"Untagged", "b"})));
    const Json tags = server->requestsTo("/api/ab/tag/add/pg");
    // Two tags go in but one request comes out, because "Untagged" is removed before sending.
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(Json::parse(tags[0]["body"].get<std::string>())["name"], "b");

    ASSERT_NE(colorOf(model().current().tagColors.get(), "b"), nullptr);
    const std::uint32_t colour = *colorOf(model().current().tagColors.get(), "b");
    // Both tags are selected so that the rename has to update the selection in place: {"a", "b"}
    // becomes {"a", "c"} in the same order.
    model().selectedTags().set({"a", "b"});
    EXPECT_TRUE(run(model().renameTag("b", "c")));
    EXPECT_EQ(model().selectedTags().get(), (std::vector<std::string>{"a", "c"}));
    ASSERT_NE(colorOf(model().current().tagColors.get(), "c"), nullptr);
    EXPECT_EQ(*colorOf(model().current().tagColors.get(), "c"), colour) << "the colour moved with the name";
}

TEST_F(AbModelQueries, CurrentNameFallbacksAndTheLastOne)
{
    auto team = book("Team");
    // There is neither a book of this name nor a personal one to fall back on, so the name becomes
    // empty and the placeholder acts as the current book.
    run(model().setCurrentName("Missing"));
    EXPECT_EQ(model().currentName.get(), "");
    EXPECT_EQ(model().current().name(), "dummpy");
    book("Lab");
    auto personalBook = book(kPersonalAddressBookName);
    // The same request now ends at the personal book, although "Team" and "Lab" come before it in
    // the list.
    run(model().setCurrentName("Missing"));
    EXPECT_EQ(model().currentName.get(), kPersonalAddressBookName);
    run(model().setCurrentName("Team"));
    EXPECT_EQ(model().currentName.get(), "Team");

    f.core.setOption("local_ui", "current-ab-name", "Lab");
    model().trySetCurrentToLast();
    EXPECT_EQ(model().currentName.get(), "Lab");
    // A stored name without a book leaves the current choice alone, unlike `setCurrentName`, which
    // would fall back to the personal book.
    f.core.setOption("local_ui", "current-ab-name", "Gone");
    model().trySetCurrentToLast();
    EXPECT_EQ(model().currentName.get(), "Lab");
}

TEST_F(AbModelQueries, TagColoursPasswordsFullnessAndPeers)
{
    auto personalBook = book(kPersonalAddressBookName);
    // The three shared books cover a usable password, an info that is an array instead of an
    // object, and an empty password. Only the first may yield a default.
    auto team = book("Team", 1, Json{{"password", "team-pw"}});
    auto odd = book("Odd", 3, Json::array({"password"}));
    auto blank = book("Blank", 2, Json{{"password", ""}});
    // "Untagged" is given a stored colour on purpose, to show that the fixed one wins over it.
    personalBook->tagColors.set({{"Untagged", 1}, {"work", 0xFF00FF00}});
    model().currentName.set(kPersonalAddressBookName);
    EXPECT_EQ(model().getCurrentAbTagColor("Untagged"), 0xFF2F628Cu);
    EXPECT_EQ(model().getCurrentAbTagColor("work"), 0xFF00FF00u);
    // A tag without a stored colour gets one computed from its name. The colours to avoid are all
    // the stored ones, including the 1 kept under "Untagged".
    EXPECT_EQ(model().getCurrentAbTagColor("zz"), str2color2("zz", {1, 0xFF00FF00}).rgba());
    EXPECT_EQ(model().getdefaultSharedPassword(), std::nullopt) << "personal";
    model().currentName.set("Team");
    EXPECT_EQ(model().getdefaultSharedPassword(), std::optional<std::string>("team-pw"));
    model().currentName.set("Odd");
    EXPECT_EQ(model().getdefaultSharedPassword(), std::nullopt) << "info is no object";
    model().currentName.set("Blank");
    EXPECT_EQ(model().getdefaultSharedPassword(), std::nullopt) << "empty password";

    // "Team" is missing because its rule of 1 does not allow writing, while 2 and 3 do.
    EXPECT_EQ(model().addressBooksCanWrite(), (std::vector<std::string>{kPersonalAddressBookName, "Odd", "Blank"}));
    auto shared = std::make_shared<Peer>(Peer{"7", "", "", "", "Seven", ""});
    personalBook->peers.set({shared});
    team->peers.set({std::make_shared<Peer>(*shared)});
    EXPECT_EQ(model().idExistIn("7"), (std::vector<std::string>{kPersonalAddressBookName, "Team"}));
    // The same id in two books gives two entries, as peers are not merged. They are copies, so
    // changing one must leave the book's own peer as it was.
    const PeerList all = model().allPeers();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_NE(all[0].get(), shared.get()) << "a copy";
    all[0]->alias = "changed";
    EXPECT_EQ(shared->alias, "Seven");

    model().currentName.set("Team");
    // A maximum of 0 means that no limit is known, so the book is not full and no toast appears.
    // With a maximum of 1, the single peer in "Team" already reaches it.
    EXPECT_FALSE(model().isCurrentAbFull()) << "no maximum known";
    model().maxPeerOneAb = 1;
    EXPECT_TRUE(model().isCurrentAbFull());
    EXPECT_EQ(toasts(), std::vector<std::string>{"exceed_max_devices"});
    EXPECT_TRUE(lastToastRed());
    model().currentName.set("Nobody");
    EXPECT_FALSE(model().isCurrentAbFull()) << "the placeholder is never full";
}

TEST_F(AbModelCache, ARoundTripUnderTheTokensDigest)
{
    // Three books with different fates in the cache: the personal one is kept with its hash,
    // "Team" is kept as the current one but without hashes, and "Other" is left out.
    serve(
        {{"pg", {{"peers", {peer("1", {{"hash", "h1"}, {"tags", {"a"}}})}}, {"tags", {{{"name", "a"}, {"color", 5}}}}}},
         {"sg", {{"peers", {peer("2", {{"hash", "never"}})}}}},
         {"other", {{"peers", {peer("3")}}}}},
        {profile("sg", "Team"), profile("other", "Other")});
    pullList();
    run(model().setCurrentName("Team"));
    f.scheduler->runUntilIdle();
    const auto saved = savedCaches();
    ASSERT_FALSE(saved.empty());
    const std::string text = saved.back();
    const Json cache = Json::parse(text);
    EXPECT_EQ(cache["access_token_sha256"], AbModel::tokenDigest(token));
    ASSERT_EQ(cache["ab_entries"].size(), 2u) << "the personal and the current book only";
    EXPECT_EQ(cache["ab_entries"][1]["name"], "Team");

    // Python checks the text independently of the C++ code. It recomputes the digest, requires the
    // tag colours to be a string, allows a hash only in the personal or legacy book, and searches
    // all keys and values for the token itself.
    const std::string oracle = helpers::testing::runPython(R"(
import hashlib, json, sys
cache = json.loads(sys.stdin.read())
token = ")" + token + R"("
ok = cache["access_token_sha256"] == hashlib.sha256(token.encode()).hexdigest()
for entry in cache["ab_entries"]:
    ok = ok and isinstance(entry["tag_colors"], str)
    personal = entry["name"] in ("My address book", "Legacy address book")
    for peer in entry["peers"]:
        ok = ok and (("hash" in peer) == personal)
def holds(value):
    if isinstance(value, dict):
        return any(holds(k) or holds(v) for k, v in value.items())
    if isinstance(value, list):
        return any(holds(v) for v in value)
    return isinstance(value, str) and token in value
print("ok" if ok and not holds(cache) else "bad")
)",
                                                           text);
    EXPECT_EQ(oracle, "ok\n");

    // A second root on the same instance starts without books, so whatever it shows afterwards can
    // only come from the cache.
    auto other = FFI::create(*f.instance);
    f.core.answer("mainLoadAb", text);
    f.core.setOption("local_ui", "current-ab-name", "Team");
    f.core.clearCalls();
    run(other->abModel.loadCache());
    EXPECT_EQ(f.core.callCount("mainClearAb"), 0u) << "loading keeps the stored cache";
    EXPECT_EQ(other->abModel.addressBookNames(), (std::vector<std::string>{kPersonalAddressBookName, "Team"}));
    EXPECT_EQ(other->abModel.currentName.get(), "Team");
    auto loaded = std::dynamic_pointer_cast<Ab>(other->abModel.bookNamed(kPersonalAddressBookName));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->profile.guid, "pg");
    EXPECT_EQ(loaded->peers[0]->hash, "h1");
    EXPECT_EQ(loaded->tags.get(), std::vector<std::string>{"a"});
    EXPECT_EQ(loaded->tagColors.get(), (TagColors{{"a", 5}}));
    auto team = other->abModel.bookNamed("Team");
    // "Team" was writable when it was pulled with rule 2, but a loaded shared book gets the read
    // rule until the server confirms its rights.
    EXPECT_FALSE(team->canWrite()) << "read-only until the next list pull";
    EXPECT_EQ(team->peers[0]->hash, "");
    // Comparing the text itself also covers the order of books and keys, and proves that loading
    // loses nothing that saving writes.
    EXPECT_EQ(other->abModel._serializeCache(), text) << "the same books again";
}

TEST_F(AbModelCache, AnotherTokensCacheOrNoTokenLoadsNothing)
{
    // The entry is well formed, so only the foreign digest can be the reason for refusing it.
    const Json cache{{"access_token_sha256", AbModel::tokenDigest("someone else")},
                     {"ab_entries", {{{"guid", "pg"}, {"name", kPersonalAddressBookName}}}}};
    f.core.answer("mainLoadAb", cache.dump());
    run(model().loadCache());
    EXPECT_TRUE(model().addressbooks.get().empty());
    EXPECT_EQ(f.core.callCount("mainLoadAb"), 1u);

    auto other = FFI::create(*f.instance);
    f.core.setOption("local", "access_token", "");
    run(other->abModel.loadCache());
    // The count remains at 1 from the first load, so without a token the core is not asked at all.
    // The cache still counts as loaded.
    EXPECT_EQ(f.core.callCount("mainLoadAb"), 1u) << "no token: nothing fetched";
    EXPECT_TRUE(other->abModel.cacheLoaded);
}

TEST_F(AbModelCache, EntriesAreReadByTheirRules)
{
    testing::LogCapture log;
    // The first three entries lack a guid, lack a name or are no object, and each is skipped
    // without spoiling the rest. The legacy book is recognised by its name whatever its guid, and
    // tag colours arrive as JSON text inside a string.
    const Json cache{{"access_token_sha256", AbModel::tokenDigest(token)},
                     {"ab_entries",
                      {{{"name", "No guid"}},
                       {{"guid", "x"}},
                       "not an object",
                       {{"guid", "whatever"}, {"name", kLegacyAddressBookName}, {"peers", {peer("9")}}},
                       {{"guid", "sg"}, {"name", "Team"}, {"tag_colors", R"({"b":7})"}}}}};
    f.core.answer("mainLoadAb", cache.dump());
    int callbacks = 0;
    model().addPeerUpdateListener([&] { ++callbacks; });
    run(model().loadCache());
    EXPECT_EQ(names(), (std::vector<std::string>{kLegacyAddressBookName, "Team"}));
    EXPECT_NE(dynamic_cast<LegacyAb*>(model().bookNamed(kLegacyAddressBookName).get()), nullptr);
    EXPECT_TRUE(model().legacyMode.get());
    EXPECT_EQ(model().bookNamed("Team")->sharedProfile()->rule, ShareRule::read);
    EXPECT_EQ(model().bookNamed("Team")->tagColors.get(), (TagColors{{"b", 7}}));
    // Listeners are told once for the whole load, not once per book.
    EXPECT_EQ(callbacks, 1);

    auto other = FFI::create(*f.instance);
    // This root already holds a book, so the test can tell a kept list from an emptied one. A name
    // that is a number is a fault that ends the load, unlike a missing name, which only skips the
    // entry.
    other->abModel.addressbooks.set({std::make_shared<LegacyAb>(*f.instance, std::weak_ptr<AbModel*>())});
    f.core.answer("mainLoadAb", Json{{"access_token_sha256", AbModel::tokenDigest(token)},
                                     {"ab_entries", {{{"guid", "g"}, {"name", 5}}}}}
                                    .dump());
    run(other->abModel.loadCache());
    EXPECT_EQ(log.countPrefix("load ab cache: "), 1u);
    EXPECT_EQ(other->abModel.addressBookNames(), std::vector<std::string>{kLegacyAddressBookName}) << "kept";
}

TEST_F(AbModelCache, APullStartedDuringTheLoadWins)
{
    const Json cache{{"access_token_sha256", AbModel::tokenDigest(token)},
                     {"ab_entries", {{{"guid", "old"}, {"name", "Cached"}}}}};
    f.core.answer("mainLoadAb", cache.dump());
    auto loading = std::make_shared<bool>(true);
    // The model and the flag are passed as parameters because a coroutine keeps its parameters in
    // its own frame. Captures would live in the temporary lambda, which is gone before the task
    // finishes.
    f.instance->spawn(
        [](AbModel& m, std::shared_ptr<bool> flag) -> Task<void> {
            co_await m.loadCache();
            *flag = false;
        }(model(), loading),
        "load");
    // The flag is raised before the scheduler is pumped, as if a pull had begun while the cache
    // was still loading.
    model().pulling = true;
    // Waiting for the end of the load matters: the empty list then means that the cached book was
    // rejected, not that it had yet to arrive.
    EXPECT_TRUE(testing::pumpUntil(*f.scheduler, [&] { return !*loading; }));
    EXPECT_TRUE(model().addressbooks.get().empty());
}

} // namespace
} // namespace ui
