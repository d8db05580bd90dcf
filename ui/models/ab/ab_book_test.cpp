// One current-API book against the scripted account server: its paged pull, the failures and
// the sign-out on 401, and every edit's request.

#include "testing/ab_fixture.h"

#include <log_capture.h>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

// Shared base for the suites below, which are aliases of it so that tests group by topic under
// their own names. Each test first pulls a book through the model and then acts on that book
// directly, so the requests counted afterwards come from the book's own methods.
class AbBook : public testing::AbFixture
{
protected:
    // The list and the personal book pulled; the server's requests forgotten.
    std::shared_ptr<Ab> pulled(Json books, Json profiles = Json::array())
    {
        // The books and profiles must be served before pullList, because the pull reads them from
        // the server to decide which books exist.
        serve(std::move(books), std::move(profiles));
        pullList();
        auto book = personal();
        EXPECT_NE(book, nullptr);
        return book;
    }
    Json requests(const std::string& path) { return server->requestsTo(path); }
};

using AbBookPull = AbBook;
using AbBookEdits = AbBook;
using AbPagingGuards = AbBook;
using AbGuidPathRequests = AbBook;

// The list has 150 entries, but entry 120 repeats the id p5, so 149 distinct ids remain. The
// repeat arrives on the second page, while p5 itself came on the first. The merge must therefore
// work across pages: the later alias wins and the record stays at index 5.
TEST_F(AbBookPull, PagesUntilTheTotalAndKeepsOneRecordPerIdWithTheLaterData)
{
    Json list = peers(150);
    list[120] = peer("p5", {{"alias", "later"}});
    auto book = pulled({{"pg", {{"peers", list}, {"tags", {{{"name", "a"}, {"color", 1}}}}}}});
    const Json sent = requests("/api/ab/peers");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["query"], "current=1&pageSize=100&ab=pg");
    EXPECT_EQ(sent[1]["query"], "current=2&pageSize=100&ab=pg");
    ASSERT_EQ(book->peers.size(), 149u);
    EXPECT_EQ(book->peers[5]->alias, "later") << "replaced in place";
    EXPECT_EQ(book->tags.get(), std::vector<std::string>{"a"});
    EXPECT_TRUE(book->initialized);
}

// The scripted answer carries an entry but no total. The book ends up empty, not with the peer x,
// and still counts as initialised, because a missing total is not an error. The two requests are
// one from the pull in the set-up and one from the pull here.
TEST_F(AbBookPull, AnAnswerWithoutTotalEndsAfterOnePageAndReadsNoData)
{
    auto book = pulled({{"pg", {{"peers", peers(3)}}}});
    server->scenario({{"path", "/api/ab/peers"}, {"body", R"({"data":[{"id":"x"}]})"}});
    run(book->pullAb());
    EXPECT_EQ(requests("/api/ab/peers").size(), 2u) << "one page for each pull";
    EXPECT_TRUE(book->peers.empty());
    EXPECT_TRUE(book->initialized);
}

// The first scripted answer promises 150 peers and delivers 100, and the second fails with a 500.
// Each scenario has a count of 1, so they are used up in that order. The 100 peers already read
// are kept and the tags are still fetched, but the book is not initialised, which leaves it open
// to another pull.
TEST_F(AbBookPull, AFailedPageKeepsThePagesReadAndStillFetchesTheTags)
{
    auto book = pulled({{"pg", {{"peers", peers(3)}, {"tags", {{{"name", "t"}, {"color", 2}}}}}}});
    server->scenario(
        {{"path", "/api/ab/peers"}, {"count", 1}, {"body", Json{{"total", 150}, {"data", peers(100)}}.dump()}});
    server->scenario({{"path", "/api/ab/peers"}, {"count", 1}, {"status", 500}, {"body", "{}"}});
    const auto tagRequests = requests("/api/ab/tags/pg").size();
    run(book->pullAb());
    EXPECT_EQ(book->peers.size(), 100u);
    EXPECT_EQ(requests("/api/ab/tags/pg").size(), tagRequests + 1);
    EXPECT_EQ(book->tags.get(), std::vector<std::string>{"t"});
    EXPECT_FALSE(book->initialized);
    EXPECT_EQ(book->pullError.get(), "pull_ab_failed_tip: HTTP 500");
    EXPECT_FALSE(book->abLoading.get());
}

// With the quiet flag a failed pull must not touch what the user sees: the earlier error text
// stays and abLoading never changes. It still marks the book as not initialised. The same failure
// without the flag replaces the error and switches loading on and off, which makes two changes.
TEST_F(AbBookPull, AQuietPullLeavesLoadingAndTheErrorAlone)
{
    auto book = pulled({{"pg", {{"peers", peers(1)}}}});
    book->pullError.set("kept");
    int loadingChanges = 0;
    QObject::connect(&book->abLoading, &RxBase::changed, [&] { ++loadingChanges; });
    server->scenario({{"path", "/api/ab/peers"}, {"status", 500}, {"body", "{}"}});
    run(book->pullAb(true));
    EXPECT_EQ(book->pullError.get(), "kept");
    EXPECT_EQ(loadingChanges, 0);
    EXPECT_FALSE(book->initialized);

    run(book->pullAb(false));
    EXPECT_EQ(book->pullError.get(), "pull_ab_failed_tip: HTTP 500");
    EXPECT_EQ(loadingChanges, 2) << "on and off";
}

// The same 401 is answered to both pulls; only the flag differs. The quiet one keeps the user name
// and the token. The other one resets the user, which clears the token and empties the model's
// list, so the test holds the book in its own shared pointer.
TEST_F(AbBookPull, A401SignsOutOnlyWithAnErrorShown)
{
    auto book = pulled({{"pg", {{"peers", peers(1)}}}});
    server->scenario({{"path", "/api/ab/peers"}, {"status", 401}, {"body", "{}"}});
    run(book->pullAb(true));
    EXPECT_EQ(root->userModel.userName.get(), "ann") << "quiet, nothing shown: still signed in";
    EXPECT_EQ(localOption("access_token"), token);

    run(book->pullAb(false));
    EXPECT_EQ(root->userModel.userName.get(), "");
    EXPECT_EQ(localOption("access_token"), "");
    EXPECT_TRUE(model().addressbooks.get().empty()) << "the model was reset with the user";
}

// One faulty tag fails the whole tag fetch although the tag before it is complete. The peers were
// read earlier in the same pull and stay.
TEST_F(AbBookPull, ATagWithoutColourFailsTheTagFetch)
{
    auto book = pulled({{"pg", {{"peers", peers(1)}}}});
    server->scenario({{"path", "/api/ab/tags/pg"}, {"body", R"([{"name":"a","color":1},{"name":"b"}])"}});
    run(book->pullAb());
    EXPECT_FALSE(book->initialized);
    EXPECT_EQ(book->pullError.get(), "pull_ab_failed_tip: the tag has no \"color\"");
    EXPECT_EQ(book->peers.size(), 1u);
}

// The total alone must not drive the loop. A total of 100000000 with an empty first page ends
// after one request. With a total of 1000 and 150 peers, page one brings 100 and page two brings
// 50, fewer than the page size, so no third page is asked for.
TEST_F(AbPagingGuards, AHugeTotalWithEmptyPagesAndShortPagesEndTheLoop)
{
    serve({{"pg", {{"peers", Json::array()}, {"total", 100000000}}}});
    pullList();
    EXPECT_EQ(requests("/api/ab/peers").size(), 1u);

    server->reset();
    // The reset also forgets the sign-in, so the token has to be registered again before the next
    // pull.
    server->setState({{"tokens", {{token, "ann"}}}});
    serve({{"pg", {{"peers", peers(150)}, {"total", 1000}}}});
    run(personal()->pullAb());
    EXPECT_EQ(requests("/api/ab/peers").size(), 2u) << "the short second page ends it";
    EXPECT_EQ(personal()->peers.size(), 150u);
}

// Unencoded, the slash would split the guid into two path segments. The test checks the raw path
// as well as the query, since the guid travels in both.
TEST_F(AbGuidPathRequests, ASlashInTheGuidTravelsEncoded)
{
    serve({{"a/b", {{"peers", peers(1)}}}}, Json::array(), {{"personal", "a/b"}});
    pullList();
    const Json tags = server->requestsTo("/api/ab/tags/a%2Fb");
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0]["raw_path"], "/api/ab/tags/a%2Fb");
    EXPECT_EQ(requests("/api/ab/peers")[0]["query"], "current=1&pageSize=100&ab=a%2Fb");
    EXPECT_EQ(personal()->peers.size(), 1u);
}

// The edits run one after another on the same book with no pull between them, which is why later
// cases may still name tag a after the rename to c. Each lambda captures the book by reference and
// runs inside this test.
TEST_F(AbBookEdits, EachRequestsMethodPathAndBody)
{
    auto book = pulled({{"pg", {{"peers", {peer("1"), peer("2")}}, {"tags", {{{"name", "a"}, {"color", 5}}}}}}});
    struct Case
    {
        const char* name;
        std::function<Task<bool>()> edit;
        const char* method;
        const char* path;
        std::vector<std::string> bodies;
    };
    const Case cases[] = {
        {"tags of two peers",
         [&] {
             return book->changeTagForPeers({"1", "2"}, {"a"});
         },
         "PUT",
         "/api/ab/peer/update/pg",
         {R"({"id":"1","tags":["a"]})", R"({"id":"2","tags":["a"]})"}},
        {"alias",
         [&] { return book->changeAlias("1", "Desk"); },
         "PUT",
         "/api/ab/peer/update/pg",
         {R"({"id":"1","alias":"Desk"})"}},
        {"note",
         [&] { return book->changeNote("1", "n"); },
         "PUT",
         "/api/ab/peer/update/pg",
         {R"({"id":"1","note":"n"})"}},
        {"hash",
         [&] { return book->changePersonalHashPassword("1", "h"); },
         "PUT",
         "/api/ab/peer/update/pg",
         {R"({"id":"1","hash":"h"})"}},
        {"delete peers",
         [&] {
             return book->deletePeers({"1", "2"});
         },
         "DELETE",
         "/api/ab/peer/pg",
         {R"(["1","2"])"}},
        {"add tags with a given colour",
         [&] {
             return book->addTags({"b"}, {{"b", 7}});
         },
         "POST",
         "/api/ab/tag/add/pg",
         {R"({"name":"b","color":7})"}},
        {"rename",
         [&] { return book->renameTag("a", "c"); },
         "PUT",
         "/api/ab/tag/rename/pg",
         {R"({"old":"a","new":"c"})"}},
        {"colour",
         [&] { return book->setTagColor("a", 0xFF2F628C); },
         "PUT",
         "/api/ab/tag/update/pg",
         {R"({"name":"a","color":4281295500})"}},
        {"delete tag", [&] { return book->deleteTag("a"); }, "DELETE", "/api/ab/tag/pg", {R"(["a"])"}},
    };
    // Tagging two peers sends one request for each peer, while deleting two sends a single list.
    // The exact count is asserted, so an extra request fails the case as surely as a missing one.
    // The colour 0xFF2F628C appears in its body as the decimal 4281295500.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = server->requests().size();
        EXPECT_TRUE(run(c.edit()));
        const Json all = server->requests();
        ASSERT_EQ(all.size(), before + c.bodies.size());
        for (std::size_t i = 0; i < c.bodies.size(); ++i) {
            const Json& sent = all[before + i];
            EXPECT_EQ(sent["method"], c.method);
            EXPECT_EQ(sent["path"], c.path);
            EXPECT_EQ(sent["body"], c.bodies[i]);
        }
    }
    EXPECT_TRUE(toasts().empty());
}

// The first PUT is answered with an empty body, which counts as success, and the second with an
// error. The third peer is never sent, so two requests remain. An error the server reports is
// toasted, whereas a request that cannot reach a server is only logged.
TEST_F(AbBookEdits, ALoopStopsAtTheFirstErrorWhichIsToastedInRed)
{
    auto book = pulled({{"pg", {{"peers", {peer("1"), peer("2"), peer("3")}}}}});
    server->scenario({{"method", "PUT"}, {"count", 1}, {"body", ""}});
    server->scenario({{"method", "PUT"}, {"count", 1}, {"body", R"({"error":"nope"})"}});
    EXPECT_FALSE(run(book->changeTagForPeers({"1", "2", "3"}, {})));
    EXPECT_EQ(requests("/api/ab/peer/update/pg").size(), 2u);
    EXPECT_EQ(toasts(), std::vector<std::string>{"nope"});
    EXPECT_TRUE(lastToastRed());

    testing::LogCapture log;
    f.core.setOption("main", "api-server", "http://127.0.0.1:1");
    EXPECT_FALSE(run(book->changeAlias("1", "x")));
    EXPECT_EQ(log.countPrefix("changeAlias err: "), 1u) << "a failed request is logged, not toasted";
    EXPECT_EQ(toasts().size(), 1u);
}

// Each refusal is checked through the request count, not only through the return value, since a
// false answer could also come after sending. The personal book refuses a shared password and the
// shared book refuses a personal hash. An absent peer counts as success because there is nothing
// to change.
TEST_F(AbBookEdits, RulesThatSendNothing)
{
    auto book = pulled({{"pg", {{"peers", {peer("1")}}, {"tags", {{{"name", "a"}, {"color", 5}}}}}}},
                       {{{"guid", "sg"}, {"name", "Team"}, {"rule", 2}}});
    auto team = ab("Team");
    ASSERT_NE(team, nullptr);
    const auto before = server->requests().size();
    EXPECT_FALSE(run(book->renameTag("x", "a")));
    EXPECT_EQ(toasts(), std::vector<std::string>{"Tag a already exists"});
    EXPECT_TRUE(lastToastRed());
    EXPECT_TRUE(run(book->changePersonalHashPassword("absent", "h"))) << "no such peer: nothing to forget";
    EXPECT_FALSE(run(team->changePersonalHashPassword("1", "h")));
    EXPECT_FALSE(run(book->changeSharedPassword("1", "pw")));
    EXPECT_EQ(server->requests().size(), before);
    (void)run(team->changeSharedPassword("1", "pw"));
    EXPECT_EQ(server->requests().size(), before + 1) << "a shared book sends its password";

    // The placeholder gets an empty weak pointer, so it has to work without a model behind it.
    auto placeholder = std::make_shared<DummyAb>(*f.instance, std::weak_ptr<AbModel*>());
    EXPECT_EQ(run(placeholder->addPeers({peer("9")})), std::optional<std::string>("dummpy"));
    EXPECT_FALSE(run(placeholder->deleteTag("a")));
    EXPECT_FALSE(run(placeholder->changePersonalHashPassword("1", "h")));
    EXPECT_FALSE(run(placeholder->changeAlias("1", "x")));
    run(placeholder->pullAb());
    EXPECT_FALSE(placeholder->initialized);
    EXPECT_EQ(server->requests().size(), before + 1) << "the placeholder sends nothing";
}

// Covers which entries are sent, which secret field survives for each kind of book, the device
// limit, and a stop in the middle of a list. Errors come back as the returned text and are never
// toasted here.
TEST_F(AbBookEdits, AddPeers)
{
    auto book = pulled({{"pg", {{"peers", {peer("1")}}}}}, {{{"guid", "sg"}, {"name", "Team"}, {"rule", 3}}});
    auto team = ab("Team");
    run(team->pullAb());
    const Json secretive = peer("2", {{"hash", "h"}, {"password", "pw"}});
    EXPECT_EQ(run(book->addPeers({peer("1"), secretive})), std::nullopt);
    Json sent = requests("/api/ab/peer/add/pg");
    ASSERT_EQ(sent.size(), 1u) << "the present id is skipped";
    Json body = Json::parse(sent[0]["body"].get<std::string>());
    EXPECT_EQ(body["id"], "2");
    EXPECT_FALSE(body.contains("password")) << "the personal book keeps no shared password";
    EXPECT_EQ(body["hash"], "h");

    EXPECT_EQ(run(team->addPeers({secretive})), std::nullopt);
    body = Json::parse(requests("/api/ab/peer/add/sg")[0]["body"].get<std::string>());
    EXPECT_FALSE(body.contains("hash")) << "a shared book gets no hash";
    EXPECT_EQ(body["password"], "pw");

    // The book already holds at least one peer, so a limit of 1 refuses the next one before any
    // request. Setting the limit back to 0 lifts it for the steps below.
    model().maxPeerOneAb = 1;
    EXPECT_EQ(run(book->addPeers({peer("3")})), std::optional<std::string>("exceed_max_devices"));
    EXPECT_EQ(requests("/api/ab/peer/add/pg").size(), 1u);
    model().maxPeerOneAb = 0;

    // Peer 4 succeeds, peer 5 gets the 403 and peer 6 is not sent. With the one request from
    // earlier that makes three.
    server->scenario({{"method", "POST"}, {"path", "/api/ab/peer/add/pg"}, {"count", 1}, {"body", ""}});
    server->scenario({{"method", "POST"}, {"path", "/api/ab/peer/add/pg"}, {"status", 403}, {"body", ""}});
    EXPECT_EQ(run(book->addPeers({peer("4"), peer("5"), peer("6")})), std::optional<std::string>("HTTP 403"));
    EXPECT_EQ(requests("/api/ab/peer/add/pg").size(), 3u) << "stops at the first error";

    f.core.setOption("main", "api-server", "http://127.0.0.1:1");
    auto failed = run(book->addPeers({peer("7")}));
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->empty()) << "the request's error text";
    EXPECT_TRUE(toasts().empty()) << "the caller shows the answer";
}

} // namespace
} // namespace ui
