// The scripted account server itself: what it records, how rules count, stall and reset.

#include "fake_api_server.h"

#include <gtest/gtest.h>

#include <thread>

namespace ui::testing {
namespace {

using Json = nlohmann::ordered_json;

// Sends three requests, the first answered by a rule and the others by the server's default, then
// checks that all three were recorded in order.
TEST(FakeApiServer, RecordsRequestsInWireOrderAndCountsRules)
{
    FakeApiServer server;
    ASSERT_TRUE(server.running());
    // The rule names the bare path, yet it matches the request with a query. Its count of 1 makes
    // the next GET fall through to 404.
    server.scenario({{"method", "GET"}, {"path", "/api/x"}, {"status", 418}, {"body", "first"}, {"count", 1}});
    EXPECT_EQ(server.send("GET", "/api/x?q=%2F"), std::make_pair(418, std::string("first")));
    EXPECT_EQ(server.send("GET", "/api/x").first, 404) << "the rule's one answer is spent";
    EXPECT_EQ(server.send("POST", "/api/x", "{}").first, 404);
    const Json requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0]["raw_path"], "/api/x?q=%2F");
    EXPECT_EQ(requests[0]["path"], "/api/x");
    EXPECT_EQ(requests[0]["query"], "q=%2F");
    // Two plain strings in braces build a JSON array, so a header is compared as a name and value
    // pair, and its index checks the order sent.
    EXPECT_EQ(requests[0]["headers"][0], (Json{"Host", "127.0.0.1"}));
    EXPECT_EQ(requests[0]["headers"][1], (Json{"Connection", "close"}));
    EXPECT_EQ(requests[2]["body"], "{}");
}

TEST(FakeApiServer, AccountRoutesKeepState)
{
    FakeApiServer server;
    ASSERT_TRUE(server.running());
    // The extra braces make `users` an array holding one user object.
    server.setState({{"users", {{{"name", "ann"}, {"password", "pw"}, {"email", "a@x"}}}}});
    auto [status, body] = server.send("POST", "/api/login", R"({"username":"ann","password":"pw"})");
    ASSERT_EQ(status, 200);
    const Json login = Json::parse(body);
    EXPECT_EQ(login["type"], "access_token");
    // The token is made by the server, so the test takes it from the login answer and looks up its
    // owner in the state.
    EXPECT_EQ(server.state()["tokens"][login["access_token"].get<std::string>()], "ann");
    EXPECT_EQ(server.send("POST", "/api/login", R"({"username":"ann","password":"no"})").first, 401);
    EXPECT_EQ(server.send("POST", "/api/currentUser").first, 401) << "no token";
}

TEST(FakeApiServer, AStallEndsWithTheResetWhichForgetsEverything)
{
    FakeApiServer server;
    ASSERT_TRUE(server.running());
    server.scenario({{"path", "/api/slow"}, {"stall", true}});
    std::pair<int, std::string> stalled;
    std::thread waiting([&] { stalled = server.send("GET", "/api/slow"); });
    // The reset must come after the stalled request has arrived; otherwise the rule would be gone
    // first and the request would get an ordinary answer.
    while (server.requests().empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    server.reset();
    // `stalled` is written by the other thread and may be read only after the join.
    waiting.join();
    EXPECT_EQ(stalled.first, 0) << "closed without an answer";
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(server.send("GET", "/api/slow").first, 404) << "rules are gone";
    EXPECT_EQ(server.state()["users"], Json::array());
}

} // namespace
} // namespace ui::testing
