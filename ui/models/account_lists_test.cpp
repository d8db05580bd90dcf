// The account's devices and trusted users against the scripted server.

#include "devices_model.h"
#include "testing/account_fixture.h"
#include "trusted_users_model.h"

#include <log_capture.h>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

class DevicesModelTest : public testing::AccountFixture
{
protected:
    DevicesModel& model() { return DevicesModel::instance(*f.instance); }
};

// Covers the filtering and mapping rules without a server, using a callback in place of the alias
// lookup.
TEST(DevicesModel, ParseDropsThisMachineAndIdlessDevicesAndReadsAliasesOnlyWithAnId)
{
    const Json list = Json::parse(R"([
        {"id":"1","name":"own","os":"macos","uuid":"mine"},
        {"id":"","name":"no id","os":"linux"},
        {"name":"absent id"},
        {"id":123456,"name":"numeric","os":"MacOS"},
        {"id":"2","name":"win","os":"Windows"},
        {"id":"3","name":"spaced","os":"mac os"},
        {"id":"4","os":"Linux / Debian"},
        {"id":"5","os":"android"},
        "not an object"
    ])");
    // Records each id looked up, so the test can show that dropped devices never reach the
    // callback.
    std::vector<std::string> asked;
    auto peers = DevicesModel::parse(list, "mine", [&asked](const std::string& id) {
        asked.push_back(id);
        return id == "2" ? std::string("Office") : std::string();
    });
    std::vector<std::vector<std::string>> seen;
    for (const auto& p : peers) {
        seen.push_back({p->id, p->hostname, p->platform, p->alias});
    }
    // The numeric id 123456 becomes text. "MacOS" maps to "Mac OS" whatever its case, but "mac os"
    // with a space and "Linux / Debian" are not recognised and give an empty platform.
    EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{{"123456", "numeric", "Mac OS", ""},
                                                           {"2", "win", "Windows", "Office"},
                                                           {"3", "spaced", "", ""},
                                                           {"4", "", "", ""},
                                                           {"5", "", "Android", ""}}));
    EXPECT_EQ(asked, (std::vector<std::string>{"123456", "2", "3", "4", "5"})) << "no alias read without an id";
}

TEST_F(DevicesModelTest, PullReplacesTheListOnlyOnAGoodAnswer)
{
    const std::string token = signIn();
    f.core.setOption("peer,77", "alias", "Lab");
    // The second device has this machine's uuid and is dropped, so two entries on the server give
    // a list of one.
    server->setState({{"devices",
                       {{{"id", "77"}, {"name", "lab"}, {"os", "windows"}, {"uuid", "elsewhere"}},
                        {{"id", "1"}, {"uuid", "uuid-of-this-mac"}}}}});
    run(model().pull());
    ASSERT_EQ(model().devices.size(), 1u);
    EXPECT_EQ(model().devices[0]->alias, "Lab");
    const Json sent = server->requestsTo("/api/devices")[0];
    bool bearer = false;
    for (const auto& pair : sent["headers"]) {
        bearer = bearer || (pair[0] == "Authorization" && pair[1] == "Bearer " + token);
    }
    EXPECT_TRUE(bearer);

    testing::LogCapture log;
    // Each answer is bad in its own way: a failed status around a valid empty list, a body that is
    // not JSON, and JSON that is not a list. Ignoring the status would let the first one empty the
    // devices.
    for (const Json& rule :
         {Json{{"status", 500}, {"body", "[]"}}, Json{{"body", "not json"}}, Json{{"body", R"({"a":1})"}}}) {
        SCOPED_TRACE(rule.dump());
        Json scripted = rule;
        scripted["path"] = "/api/devices";
        // One use per rule, so each pull meets its own bad answer.
        scripted["count"] = 1;
        server->scenario(scripted);
        run(model().pull());
        EXPECT_EQ(model().devices.size(), 1u) << "unchanged";
    }
    EXPECT_EQ(log.countPrefix("devices: "), 1u) << "only the undecodable body is logged";
}

class TrustedUsersModelTest : public testing::AccountFixture
{
protected:
    TrustedUsersModel& model() { return TrustedUsersModel::instance(*f.instance); }
    std::vector<std::string> ids()
    {
        std::vector<std::string> out;
        for (const auto& user : model().trustedUsers.get()) {
            out.push_back(user.granteeUserId);
        }
        return out;
    }
};

TEST_F(TrustedUsersModelTest, PullKeepsObjectsWithAnId)
{
    signIn();
    // The number 12 is kept as "12". An absent, null or empty id and an entry that is not an
    // object are all skipped.
    server->setState({{"grants", Json::parse(R"([{"grantee_user_id":"a"},{"grantee_user_id":12},{},
        {"grantee_user_id":null},"x",{"grantee_user_id":""}])")}});
    run(model().pull());
    EXPECT_EQ(ids(), (std::vector<std::string>{"a", "12"}));
}

TEST_F(TrustedUsersModelTest, AddAnswerTable)
{
    signIn();
    struct Case
    {
        int status;
        const char* body;
        std::optional<std::string> result;
        bool pulls;
    };
    // An error text wins over the status, even a 200. A null error falls back to the status, and a
    // good status with an empty body is success.
    const Case cases[] = {
        {200, R"({"error":"No such user"})", "No such user", false},
        {404, "", "HTTP 404", false},
        {500, R"({"error":null})", "HTTP 500", false},
        {200, "", std::nullopt, true},
        {200, "{}", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        EXPECT_EQ(TrustedUsersModel::errorOf(c.status, c.body), c.result);
        // Resetting drops the earlier requests, so the counts below belong to this case alone, and
        // the sign-in has to be done again.
        server->reset();
        signIn();
        server->scenario({{"method", "POST"},
                          {"path", "/api/permanent-access"},
                          {"status", c.status},
                          {"body", c.body},
                          {"count", 1}});
        EXPECT_EQ(run(model().add("bob")), c.result);
        // A successful add is followed by a pull of the list on the same path, making two
        // requests; a refused one stops after the POST.
        EXPECT_EQ(server->requestsTo("/api/permanent-access").size(), c.pulls ? 2u : 1u);
    }
    const Json sent = server->requestsTo("/api/permanent-access")[0];
    EXPECT_EQ(sent["body"], R"({"grantee_user_id":"bob"})");

    // Points the client at a port where no server is expected, so the request fails in transport
    // and there is no HTTP status to report.
    f.core.setOption("main", "api-server", "http://127.0.0.1:1");
    auto failed = run(model().add("bob"));
    ASSERT_TRUE(failed.has_value());
    EXPECT_TRUE(failed->starts_with("Error: ")) << *failed;
}

TEST_F(TrustedUsersModelTest, RemoveIsOptimisticThenPullsWithTheIdEncoded)
{
    signIn();
    server->setState({{"grants", Json::parse(R"([{"grantee_user_id":"a/b c"},{"grantee_user_id":"z"}])")}});
    run(model().pull());
    ASSERT_EQ(ids(), (std::vector<std::string>{"a/b c", "z"}));
    server->scenario({{"method", "DELETE"}, {"stall", true}});
    // The model is passed as a parameter and not captured: the lambda object is gone after this
    // statement while its coroutine goes on, so a capture would dangle.
    auto done = testing::startTask(*f.instance, [](TrustedUsersModel& m) -> Task<bool> {
        // A named value: g++ 12 destroys a braced temporary inside a co_await twice.
        TrustedUser user{"a/b c"};
        co_await m.remove(std::move(user));
        co_return true;
    }(model()));
    // Checked before the scheduler is pumped, so the entry must leave the list before the task
    // first waits for the network.
    EXPECT_EQ(ids(), std::vector<std::string>{"z"}) << "gone at once";
    ASSERT_TRUE(testing::pumpUntil(*f.scheduler, [] {
        for (const auto& r : server->requests()) {
            if (r["method"] == "DELETE") {
                return true;
            }
        }
        return false;
    }));
    Json deleted;
    for (const auto& r : server->requests()) {
        if (r["method"] == "DELETE") {
            deleted = r;
        }
    }
    // The slash in the id must be sent as %2F, or it would split the path into another segment.
    EXPECT_EQ(deleted["raw_path"], "/api/permanent-access/a%2Fb%20c");
    f.scheduler->advance(30'000); // the stalled delete fails; the pull shows the server's list
    ASSERT_TRUE(testing::pumpUntil(*f.scheduler, [&] { return done->has_value(); }));
    EXPECT_EQ(ids(), (std::vector<std::string>{"a/b c", "z"})) << "the server still holds it";

    // Letters and the listed marks stay as they are, while other characters are encoded byte by
    // byte in UTF-8, so é becomes %C3%A9.
    EXPECT_EQ(TrustedUsersModel::encodeComponent("a/b c-_.!~*'()é"), "a%2Fb%20c-_.!~*'()%C3%A9");
}

} // namespace
} // namespace ui
