// The group model against the scripted account server (routes/group.py): the paged pulls with
// their merges and errors, and the cache kept by the stand-in core.

#include <group_model.h>

#include <log_capture.h>

#include "testing/account_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ui::testing {
namespace {

// Runs the root's group model against a scripted account server and checks what it asked for, what
// its lists then hold and what it told the core. A test describes the server's groups, users and
// peers with `serve`, drives a pull or a cache load to its end with `run`, and compares names, ids
// or recorded queries. The scheduler is run until idle before a test relies on the cache having
// been saved. Cache tests build further models on the same instance and account model, so that
// each starts with its own unread state but shares the core's cache and the stored token.
class GroupFixture : public AccountFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, since signing in and the account model both depend on what
        // it prepares.
        AccountFixture::SetUp();
        token = signIn();
        // A pull asks nothing while the user name is empty, and "ann" is the name the tests expect
        // at the front of the user list.
        root->userModel.userName.set("ann");
    }

    GroupModel& model() { return root->groupModel; }
    static Json users(const std::vector<std::string>& names)
    {
        Json list = Json::array();
        for (const auto& name : names) {
            // The display name is derived from the name, "bob" giving "User bob", so a test can
            // tell that it survived the cache.
            list.push_back({{"name", name}, {"display_name", "User " + name}});
        }
        return list;
    }
    static Json numbered(const std::string& key, int count)
    {
        Json list = Json::array();
        for (int i = 0; i < count; ++i) {
            list.push_back({{key, "n" + std::to_string(i)}});
        }
        return list;
    }
    static Json peer(const std::string& id, const std::string& user = "ann")
    {
        // Host and login names are derived from the id, "1" giving "host1" and "u1", so a mixed-up
        // record shows in the checks.
        return {{"id", id},
                {"user_name", user},
                {"device_group_name", "g1"},
                {"info", {{"username", "u" + id}, {"device_name", "host" + id}, {"os", "Linux"}}}};
    }
    static Json peers(const std::vector<std::string>& ids)
    {
        Json list = Json::array();
        for (const auto& id : ids) {
            list.push_back(peer(id));
        }
        return list;
    }
    void serve(Json group) { server->setState({{"group", std::move(group)}}); }
    std::vector<std::string> userNames()
    {
        std::vector<std::string> names;
        for (const auto& user : model().users.get()) {
            names.push_back(user.name);
        }
        return names;
    }
    std::vector<std::string> groupNames()
    {
        std::vector<std::string> names;
        for (const auto& group : model().deviceGroups.get()) {
            names.push_back(group.name);
        }
        return names;
    }
    std::vector<std::string> peerIds()
    {
        std::vector<std::string> ids;
        for (const auto& peer : model().peers.get()) {
            ids.push_back(peer->id);
        }
        return ids;
    }
    std::vector<std::string> queriesOf(const std::string& path)
    {
        std::vector<std::string> queries;
        for (const auto& request : server->requestsTo(path)) {
            // The raw query text is kept, in the order of the requests, so that parameter order
            // and the empty `accessible=` are compared too.
            queries.push_back(request["query"]);
        }
        return queries;
    }
    std::string failedTip(const std::string& reason) { return "pull_group_failed_tip: " + reason; }

    std::string token;
};

using GroupModelPull = GroupFixture;
using GroupModelCache = GroupFixture;
using GroupPagingGuards = GroupFixture;

// Paging follows the total: two pages of 100 leave 50 of 250 users unread, so a third is asked
// for, and its 300 cover the total, so a fourth is not. The third page still brings 100 records,
// all of which are kept.
TEST_F(GroupModelPull, PagesFollowTheTotalWithTheirRawQueries)
{
    // Full pages, so that only the total ends the list.
    Json full = Json::array();
    for (int i = 0; i < 300; ++i) {
        full.push_back({{"name", "u" + std::to_string(i)}});
    }
    server->setState({{"group",
                       {{"device_groups", numbered("name", 3)},
                        {"users", full},
                        {"peers", Json::array()},
                        {"totals", {{"users", 250}}}}}});
    run(model().pull());
    EXPECT_EQ(queriesOf("/api/users"), (std::vector<std::string>{"current=1&pageSize=100&accessible=&status=1",
                                                                 "current=2&pageSize=100&accessible=&status=1",
                                                                 "current=3&pageSize=100&accessible=&status=1"}));
    EXPECT_EQ(queriesOf("/api/peers"), std::vector<std::string>{"current=1&pageSize=100&accessible=&status=1"});
    EXPECT_EQ(queriesOf("/api/device-group/accessible"), std::vector<std::string>{"current=1&pageSize=100"});
    EXPECT_EQ(model().users.size(), 300u) << "page 3 is read whole";
    for (const auto& request : server->requestsTo("/api/users")) {
        // The token from the set-up must go out with each page, not just with the first.
        const std::string auth = "Bearer " + token;
        const auto& headers = request["headers"];
        EXPECT_TRUE(std::any_of(headers.begin(), headers.end(),
                                [&](const Json& h) { return h[0] == "Authorization" && h[1] == auth; }));
        EXPECT_FALSE(std::any_of(headers.begin(), headers.end(), [](const Json& h) { return h[0] == "Content-Type"; }));
    }
    EXPECT_TRUE(model().initialized);
    EXPECT_FALSE(model().groupLoading.get());
}

TEST_F(GroupModelPull, APageWithoutTotalKeepsNothingAndARepeatedUserKeepsItsPlace)
{
    // "no_total" names the lists whose answer leaves out the total; here "bob" is served but must
    // not reach the model.
    serve({{"users", users({"bob"})}, {"peers", peers({"1"})}, {"no_total", {"users"}}});
    run(model().pull());
    EXPECT_TRUE(model().users.empty()) << "a page without \"total\" ends the list with nothing read";
    EXPECT_EQ(server->requestsTo("/api/users").size(), 1u);

    // Page 1 lists "bob" at index 5, page 2 lists him again with another display name.
    Json list = Json::array();
    // With the repeated "bob" the list has 101 records, so page 2 holds him alone. He replaces the
    // record at index 5 and the size stays 100. "ann" is not among them, so no move of the own
    // user to the front shifts the indexes.
    for (int i = 0; i < 100; ++i) {
        list.push_back({{"name", i == 5 ? std::string("bob") : "u" + std::to_string(i)}});
    }
    list.push_back({{"name", "bob"}, {"display_name", "Later Bob"}});
    serve({{"users", list}, {"peers", peers({"1"})}});
    run(model().pull(true));
    ASSERT_EQ(model().users.size(), 100u);
    EXPECT_EQ(model().users[5].name, "bob");
    EXPECT_EQ(model().users[5].displayName, "Later Bob");
}

// Upper case sorts before lower case by code unit, "Z" being 0x5A and "a" 0x61, so "Zed" precedes
// "alpha". "ann" moves from the third place to the front and the others follow in the order
// served.
TEST_F(GroupModelPull, DeviceGroupsSortByCodeUnitsAndTheOwnUserComesFirst)
{
    serve({{"device_groups", Json::array({{{"name", "alpha"}}, {{"name", "Zed"}}, {{"name", "beta"}}})},
           {"users", users({"bob", "cat", "ann", "dan"})},
           {"peers", peers({"1", "2"})}});
    run(model().pull());
    EXPECT_EQ(groupNames(), (std::vector<std::string>{"Zed", "alpha", "beta"}));
    EXPECT_EQ(userNames(), (std::vector<std::string>{"ann", "bob", "cat", "dan"}));
    EXPECT_EQ(peerIds(), (std::vector<std::string>{"1", "2"}));
    const Peer& first = *model().peers[0];
    // The peer's `user_name` arrives as the login name, while the host name and platform come from
    // the nested "info" object.
    EXPECT_EQ(first.loginName, "ann");
    EXPECT_EQ(first.hostname, "host1");
    EXPECT_EQ(first.platform, "Linux");
    EXPECT_EQ(first.deviceGroupName, "g1");
}

TEST_F(GroupModelPull, TheSelectionGoesOnlyWhenGoneAndOnlineFlagsStay)
{
    struct Case
    {
        const char* selected;
        bool isGroup;
        const char* after;
    };
    // "bob" is a served user and "g2" a served device group, so both selections hold; "gone" is
    // neither, so its name is cleared while the group flag stays as it was.
    const Case cases[] = {{"bob", false, "bob"}, {"g2", true, "g2"}, {"gone", false, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        serve({{"device_groups", Json::array({{{"name", "g2"}}})},
               {"users", users({"ann", "bob"})},
               {"peers", peers({"1", "2"})}});
        run(model().pull(true));
        // Index 1 is the peer "2" after this pull. The server's answer carries no online state, so
        // the flag can only come from the model's earlier list.
        model().peers[1]->online = true;
        model().isSelectedDeviceGroup.set(c.isGroup);
        model().selectedAccessibleItemName.set(c.selected);
        // The second answer adds "3" and reverses the other two: the new peer starts offline, "2"
        // keeps its flag and "1" stays offline.
        serve({{"device_groups", Json::array({{{"name", "g2"}}})},
               {"users", users({"ann", "bob"})},
               {"peers", peers({"3", "2", "1"})}});
        run(model().pull(true));
        EXPECT_EQ(model().selectedAccessibleItemName.get(), c.after);
        EXPECT_EQ(model().isSelectedDeviceGroup.get(), c.isGroup) << "kept";
        ASSERT_EQ(peerIds(), (std::vector<std::string>{"3", "2", "1"}));
        EXPECT_FALSE(model().peers[0]->online);
        EXPECT_TRUE(model().peers[1]->online);
        EXPECT_FALSE(model().peers[2]->online);
    }
}

// A failed user or peer request keeps all three lists as they were, except for a disabled account,
// which empties them. Two of the server's messages are shown as the upgrade hint instead of their
// own text.
TEST_F(GroupModelPull, FailuresOfUsersAndPeersShowTheTipAndKeepOrWipeTheLists)
{
    const std::string upgrade = "Upgrade the API server to version 1.1.10 or later.";
    struct Case
    {
        const char* name;
        Json errors;
        Json rule;
        std::string error;
        bool wiped;
    };
    const Case cases[] = {
        {"admin required", {{"users", "Admin required!"}}, nullptr, failedTip(upgrade), false},
        {"old server", {{"users", "SQL: ambiguous column name: status"}}, nullptr, failedTip(upgrade), false},
        {"disabled", {{"peers", "Account Disabled"}}, nullptr, failedTip("Account Disabled"), true},
        {"short 500",
         Json::object(),
         {{"path", "/api/peers"}, {"status", 500}, {"body", "oops"}},
         failedTip("HTTP 500, oops"),
         false},
        {"json 503",
         Json::object(),
         {{"path", "/api/users"}, {"status", 503}, {"body", "{}"}},
         failedTip("HTTP 503"),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The errors and rules of the previous case must not reach this one, so the server starts
        // afresh and the sign-in is repeated.
        server->reset();
        token = signIn();
        serve({{"device_groups", Json::array({{{"name", "g"}}})}, {"users", users({"ann"})}, {"peers", peers({"1"})}});
        // A good pull first gives the lists known contents, and its empty error shows that the
        // previous case's message is cleared.
        run(model().pull(true));
        ASSERT_EQ(model().groupLoadError.get(), "");
        ASSERT_EQ(model().peers.size(), 1u);
        // Every list differs from the first answer, so a partly applied pull would show: the
        // device groups read well here, yet "other" must not appear when a later list fails.
        serve({{"device_groups", Json::array({{{"name", "other"}}})},
               {"users", users({"ann", "bob"})},
               {"peers", peers({"1", "2"})},
               {"errors", c.errors}});
        // A case without a rule gets its failure from the "errors" of the group state instead.
        if (!c.rule.is_null()) {
            server->scenario(c.rule);
        }
        run(model().pull(true));
        EXPECT_EQ(model().groupLoadError.get(), c.error);
        EXPECT_FALSE(model().groupLoading.get());
        EXPECT_TRUE(model().initialized);
        if (c.wiped) {
            EXPECT_TRUE(model().users.empty());
            EXPECT_TRUE(model().peers.empty());
            EXPECT_TRUE(model().deviceGroups.empty());
        } else {
            EXPECT_EQ(userNames(), std::vector<std::string>{"ann"}) << "the lists before the pull stay";
            EXPECT_EQ(groupNames(), std::vector<std::string>{"g"});
            EXPECT_EQ(peerIds(), std::vector<std::string>{"1"});
        }
    }
}

TEST_F(GroupModelPull, A401OnTheLastRequestSignsOutAndSavesNoCache)
{
    serve({{"users", users({"ann"})}, {"peers", peers({"1"})}});
    server->scenario({{"path", "/api/peers"}, {"status", 401}, {"body", R"({"error":"Invalid token"})"}});
    // Calls made during sign-in are dropped, so the counts below belong to this pull alone.
    f.core.clearCalls();
    run(model().pull());
    // A save that was still waiting would run here, which gives the zero count below its meaning.
    f.scheduler->runUntilIdle();
    EXPECT_EQ(model().statusCode, 401);
    EXPECT_EQ(root->userModel.userName.get(), "") << "signed out";
    EXPECT_EQ(localOption("access_token"), "");
    EXPECT_EQ(f.core.callCount("mainSaveGroup"), 0u);
    EXPECT_EQ(f.core.callCount("mainClearGroup"), 1u) << "the account's reset drops the cache";
    EXPECT_FALSE(model().initialized);
}

// Device groups are optional to a pull: their failure leaves that list empty and sets no error,
// while users and peers are filled and the cache is saved.
TEST_F(GroupModelPull, WithoutForceAPulledModelStaysAndADeviceGroupFailureIsOnlyLogged)
{
    // The capture has to exist before the pull, or the logged line would be missed.
    LogCapture log;
    serve({{"users", users({"ann"})}, {"peers", peers({"1"})}, {"errors", {{"device_groups", "no groups here"}}}});
    run(model().pull());
    EXPECT_EQ(model().groupLoadError.get(), "");
    EXPECT_TRUE(model().deviceGroups.empty());
    EXPECT_EQ(userNames(), std::vector<std::string>{"ann"});
    EXPECT_TRUE(log.mentions("get accessible device groups: no groups here"));
    f.scheduler->runUntilIdle();
    EXPECT_EQ(f.core.callCount("mainSaveGroup"), 1u);

    const std::size_t requests = server->requests().size();
    run(model().pull(false));
    EXPECT_EQ(server->requests().size(), requests) << "force false after a pull does nothing";
    run(model().pull(true));
    // Three more requests, one page for each list; the failing device groups are asked for again
    // too.
    EXPECT_EQ(server->requests().size(), requests + 3);
}

TEST_F(GroupModelPull, NothingIsAskedWhenDisabledSignedOutOrOffline)
{
    struct Case
    {
        const char* name;
        bool disabled;
        const char* user;
        const char* networkError;
    };
    // Each case breaks just one of the conditions for a pull and leaves the other two met.
    const Case cases[] = {
        {"panel disabled", true, "ann", ""}, {"signed out", false, "", ""}, {"network error", false, "ann", "down"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Answered anew in every case, so that the disabled panel of the first does not hide what
        // the later ones test.
        f.core.answer("isDisableGroupPanel", c.disabled);
        root->userModel.userName.set(c.user);
        root->userModel.networkError.set(c.networkError);
        const std::size_t before = server->requests().size();
        run(model().pull());
        EXPECT_EQ(server->requests().size(), before);
        EXPECT_FALSE(model().initialized);
    }
}

TEST_F(GroupModelCache, AnotherTokensCacheIsIgnoredAndWithoutATokenNothingIsFetched)
{
    serve({{"device_groups", Json::array({{{"name", "g"}}})}, {"users", users({"ann"})}, {"peers", peers({"1"})}});
    run(model().pull());
    f.scheduler->runUntilIdle();
    ASSERT_EQ(f.core.callCount("mainSaveGroup"), 1u);
    const std::string saved = *f.core.option("local", "access_token");
    const std::string text = model()._serializeCache();
    EXPECT_EQ(text.find(saved), std::string::npos) << "the token itself is never cached";
    EXPECT_NE(text.find("\"access_token_sha256\""), std::string::npos);

    // A second model is needed because the first has already pulled and would not read the cache.
    GroupModel other(*f.instance, root->userModel);
    f.core.setOption("local", "access_token", "another");
    // The cache is fetched from the core before its digest can be compared, so the load is counted
    // although nothing is taken over.
    run(other.loadCache());
    EXPECT_EQ(f.core.callCount("mainLoadGroup"), 1u);
    EXPECT_TRUE(other.users.empty()) << "written under another token";

    GroupModel tokenless(*f.instance, root->userModel);
    f.core.setOption("local", "access_token", "");
    run(tokenless.loadCache());
    EXPECT_EQ(f.core.callCount("mainLoadGroup"), 1u) << "no token: not fetched";
    // The attempt counts as the one load even without a token, so a later call does not fetch
    // either.
    EXPECT_TRUE(tokenless.cacheLoaded);
}

TEST_F(GroupModelCache, ReadOnceBeforeAnyPullAndTheLoginNameSurvives)
{
    serve({{"device_groups", Json::array({{{"name", "g"}}})},
           {"users", users({"bob", "ann"})},
           {"peers", Json::array({peer("1", "carol@example.net")})}});
    run(model().pull());
    // The save has to be done before the next model loads, or the core would have no cache to
    // give.
    f.scheduler->runUntilIdle();

    GroupModel fresh(*f.instance, root->userModel);
    int told = 0;
    // Registered before the load, so the listener hears of the filled lists, and just once.
    fresh.addPeerUpdateListener([&told] { ++told; });
    run(fresh.loadCache());
    ASSERT_EQ(fresh.peers.size(), 1u);
    EXPECT_EQ(fresh.peers[0]->loginName, "carol@example.net");
    EXPECT_EQ(fresh.peers[0]->hostname, "host1");
    EXPECT_EQ(fresh.users[0].name, "ann");
    EXPECT_EQ(fresh.users[1].displayName, "User bob");
    ASSERT_EQ(fresh.deviceGroups.size(), 1u);
    EXPECT_EQ(told, 1);
    // Equal texts show that loading and writing again loses nothing that the cache holds, the
    // order of the lists included.
    EXPECT_EQ(fresh._serializeCache(), model()._serializeCache());

    // Emptied by hand, so that a second read of the cache would show by filling the list again.
    fresh.users.clear();
    run(fresh.loadCache());
    EXPECT_TRUE(fresh.users.empty()) << "read at most once";
    EXPECT_EQ(f.core.callCount("mainLoadGroup"), 1u);

    // A model that pulled never reads the cache.
    const std::size_t loads = f.core.callCount("mainLoadGroup");
    run(model().loadCache());
    EXPECT_EQ(f.core.callCount("mainLoadGroup"), loads);
}

TEST_F(GroupModelCache, ABadCacheIsLoggedWithWhatWasAddedKeptAndResetClearsAll)
{
    LogCapture log;
    // The digest of the current token lets the hand-written cache pass the token check, so the
    // load gets as far as the bad element.
    const std::string digest = AbModel::tokenDigest(token);
    f.core.answerOnce("mainLoadGroup", "not json");
    GroupModel unparsable(*f.instance, root->userModel);
    UserPayload kept;
    kept.name = "kept";
    // A user put in beforehand shows that the lists are emptied only once the text has parsed.
    unparsable.users.set({kept});
    run(unparsable.loadCache());
    EXPECT_EQ(unparsable.users.size(), 1u) << "a text that does not parse changes nothing";
    EXPECT_TRUE(log.mentions("load group cache: not JSON"));

    // The lists are read in the order device groups, users, peers. The number 5 is no readable
    // name, so "g" and "ann" stay while "zoe" and the peer are never reached.
    const Json partial{{"access_token_sha256", digest},
                       {"device_groups", Json::array({{{"name", "g"}}})},
                       {"users", Json::array({{{"name", "ann"}}, {{"name", 5}}, {{"name", "zoe"}}})},
                       {"peers", Json::array({{{"id", "1"}}})}};
    f.core.answerOnce("mainLoadGroup", partial.dump());
    GroupModel broken(*f.instance, root->userModel);
    run(broken.loadCache());
    EXPECT_EQ(broken.deviceGroups.size(), 1u);
    ASSERT_EQ(broken.users.size(), 1u) << "the users before the bad one stay";
    EXPECT_TRUE(broken.peers.empty()) << "nothing after it is read";
    EXPECT_TRUE(log.mentions("load group cache: "));

    serve({{"users", users({"ann"})}, {"peers", peers({"1"})}});
    run(model().pull());
    model().selectedAccessibleItemName.set("ann");
    model().isSelectedDeviceGroup.set(true);
    // The cache is saved before the reset, so that the empty load at the end proves it was
    // cleared, not that it was never written.
    f.scheduler->runUntilIdle();
    run(model().reset());
    EXPECT_TRUE(model().users.empty());
    EXPECT_TRUE(model().peers.empty());
    EXPECT_EQ(model().selectedAccessibleItemName.get(), "");
    EXPECT_TRUE(model().isSelectedDeviceGroup.get()) << "kept";
    EXPECT_FALSE(model().initialized);
    EXPECT_EQ(f.core.callCount("mainClearGroup"), 1u);
    // A new model, since the one that was reset could stay empty for reasons of its own state.
    GroupModel after(*f.instance, root->userModel);
    run(after.loadCache());
    EXPECT_TRUE(after.users.empty()) << "the core's cache is gone";
}

// An empty page ends the list whatever the total says; going by the total alone would take
// 10,000,000 requests of 100 records. This is no error, and the peers are still read.
TEST_F(GroupPagingGuards, AHugeTotalWithEmptyPagesEndsAfterOnePage)
{
    serve({{"users", Json::array()}, {"peers", peers({"1"})}, {"totals", {{"users", 1000000000}}}});
    run(model().pull());
    EXPECT_EQ(server->requestsTo("/api/users").size(), 1u);
    EXPECT_EQ(model().groupLoadError.get(), "");
    EXPECT_EQ(peerIds(), std::vector<std::string>{"1"});
}

} // namespace
} // namespace ui::testing
