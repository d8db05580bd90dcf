// The legacy server's one address book against the scripted account server
// (routes/legacy_ab.py): the pull with its answers, the edits with the document each pushes, and
// the two guards: a document that does not read is never overwritten, and pushes stay in order.

#include "testing/ab_fixture.h"

#include <ffi.h>
#include <text_helpers.h>

#include "../../helpers/testing/python_peer.h"

#include <algorithm>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

// Scripts the server and reads it back. serve and serveText set the stored document, pullLegacy
// reaches it through the model's list pull, and pullBook pulls the book alone. posts and stored
// then tell what was sent from what the server kept.
class LegacyAbTest : public testing::AbFixture
{
protected:
    // Colours travel as JSON text inside the document, so {"home":1} becomes the string
    // "{\"home\":1}". Null leaves the key out, and any other value is dumped as given, which lets
    // a test send an array where an object belongs.
    static Json document(Json peers, Json tags = Json::array(), Json colors = nullptr)
    {
        Json doc{{"tags", std::move(tags)}, {"peers", std::move(peers)}};
        if (!colors.is_null()) {
            doc["tag_colors"] = colors.dump();
        }
        return doc;
    }
    // Only peer "1" has a hash and a tag. Tests for an unchanged hash and for tag edits rely on
    // "h1" and "work" being there.
    static Json twoPeers()
    {
        return Json::array({{{"id", "1"}, {"alias", "one"}, {"tags", {"work"}}, {"hash", "h1"}},
                            {{"id", "2"}, {"alias", "two"}, {"tags", Json::array()}}});
    }
    // A legacy server (no personal book) storing this document's text.
    void serveText(const std::string& data)
    {
        server->setState({{"ab", Json::object()}, {"legacy_ab", {{"data", data}}}});
    }
    void serve(const Json& doc) { serveText(doc.dump()); }
    // The list pull, which makes the legacy book current and pulls it.
    void pullLegacy(const Json& doc)
    {
        // The void return type is needed for ASSERT, and a failure here ends only this helper, not
        // the test that called it.
        serve(doc);
        pullList();
        ASSERT_TRUE(legacy());
        ASSERT_EQ(model().currentName.get(), kLegacyAddressBookName);
    }
    // The cast gives null when the book under this name is of another type, so pullLegacy asserts
    // on it before tests dereference it.
    std::shared_ptr<LegacyAb> legacy()
    {
        return std::dynamic_pointer_cast<LegacyAb>(model().bookNamed(kLegacyAddressBookName));
    }
    bool pullBook(bool quiet = false)
    {
        // Held: a sign-out drops the book from the model.
        auto book = legacy();
        run(book->pullAb(quiet));
        // The outcome is read from the book's initialized flag, not from the pull task. A later
        // failed pull turns the flag back to false even though the peers may stay.
        return book->initialized;
    }
    // GETs share the path, so they are filtered out. Bodies are parsed once, which leaves "data"
    // as a string for posted to parse.
    std::vector<Json> posts()
    {
        std::vector<Json> bodies;
        for (const auto& request : server->requestsTo("/api/ab")) {
            if (request["method"] == "POST") {
                bodies.push_back(Json::parse(request["body"].get<std::string>()));
            }
        }
        return bodies;
    }
    // The document of a POST body, decoded twice.
    static Json posted(const Json& body) { return Json::parse(body["data"].get<std::string>()); }
    // What the server holds now. A push that was refused shows up in posts but not here.
    Json stored() { return Json::parse(server->state()["legacy_ab"]["data"].get<std::string>()); }
    std::vector<std::string> ids()
    {
        std::vector<std::string> out;
        for (const auto& peer : legacy()->peers.get()) {
            out.push_back(peer->id);
        }
        return out;
    }
    // The palette choice takes the colours already given into account, so callers must pass them
    // as they stood when this tag's turn came.
    static std::uint32_t paletteColor(const std::string& tag, const TagColors& before)
    {
        return str2color2(QString::fromStdString(tag), colorValues(before)).rgba();
    }
};

using LegacyAbPull = LegacyAbTest;
using LegacyAbEdits = LegacyAbTest;
using LegacyAbPushSafety = LegacyAbTest;

// A body that is null itself empties the book, while a null inside "data" counts as a good answer
// and keeps the peers.
TEST_F(LegacyAbPull, NullEmptiesDataNullKeepsAndAnEmptyBodyFails)
{
    pullLegacy(document(twoPeers(), {"work"}));
    EXPECT_EQ(ids(), (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(legacy()->initialized);

    // answer is what pullBook returns, and after lists the ids left in the book. An emptied book
    // still counts as not initialized.
    struct Case
    {
        const char* body;
        bool answer;
        std::vector<std::string> after;
    };
    // The null is matched on raw text, ignoring case and surrounding space. A JSON parser would
    // refuse the capitals, the no-break space (C2 A0 in UTF-8) and the vertical tab and form feed.
    const Case cases[] = {{" NULL ", false, {}},
                          {"\xC2\xA0\t nUlL\r\n", false, {}},
                          {"\v\fnull", false, {}},
                          {R"({"data":"null"})", true, {"1", "2"}},
                          {"", false, {"1", "2"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // Pulls the stored document first, because the case before may have emptied the book. The
        // rule below has count 1, so it is used up by one GET and the next round starts clean.
        ASSERT_TRUE(pullBook());
        server->scenario({{"method", "GET"}, {"path", "/api/ab"}, {"body", c.body}, {"count", 1}});
        EXPECT_EQ(pullBook(), c.answer);
        EXPECT_EQ(ids(), c.after);
        // Even the pulls that return false leave no error text here, the empty body included.
        EXPECT_EQ(legacy()->pullError.get(), "");
        if (c.after.empty()) {
            EXPECT_TRUE(legacy()->tags.empty());
            EXPECT_TRUE(legacy()->tagColors.get().empty());
        }
    }
}

TEST_F(LegacyAbPull, AShortNonJsonErrorShowsUnlessQuietAndA401SignsOut)
{
    pullLegacy(document(twoPeers()));
    // Count 2 serves the same failure to the quiet pull and then to the loud one.
    server->scenario({{"method", "GET"}, {"path", "/api/ab"}, {"status", 500}, {"body", "oops"}, {"count", 2}});
    EXPECT_FALSE(pullBook(true));
    EXPECT_EQ(legacy()->pullError.get(), "") << "a quiet pull shows nothing";
    EXPECT_FALSE(pullBook());
    EXPECT_EQ(legacy()->pullError.get(), "pull_ab_failed_tip: HTTP 500, oops");
    EXPECT_EQ(ids(), (std::vector<std::string>{"1", "2"})) << "the book stays";

    server->scenario(
        {{"method", "GET"}, {"path", "/api/ab"}, {"status", 401}, {"body", R"({"error":"Invalid token"})"}});
    EXPECT_FALSE(pullBook());
    // The sign-out may still be running when the pull returns, so the scheduler is drained before
    // the user name and token are checked.
    settle();
    EXPECT_EQ(root->userModel.userName.get(), "");
    EXPECT_EQ(localOption("access_token"), "");
}

TEST_F(LegacyAbPull, AGzipAnswerReads)
{
    pullLegacy(document(twoPeers()));
    const auto gets = server->requestsTo("/api/ab");
    ASSERT_FALSE(gets.empty());
    const auto& headers = gets.back()["headers"];
    // Recorded headers are name and value pairs, so h[0] is the name and h[1] the value.
    EXPECT_TRUE(std::any_of(headers.begin(), headers.end(),
                            [](const Json& h) { return h[0] == "Accept-Encoding" && h[1] == "gzip"; }));
    // The scripted answer is compressed whatever was asked.
    const Json body{{"data", document(Json::array({{{"id", "9"}}})).dump()}};
    // The scripted id "9" is not in the stored document, so finding it proves that the compressed
    // body was read.
    server->scenario({{"method", "GET"}, {"path", "/api/ab"}, {"body", body.dump()}, {"gzip", true}, {"count", 1}});
    EXPECT_TRUE(pullBook());
    EXPECT_EQ(ids(), std::vector<std::string>{"9"});
}

TEST_F(LegacyAbPull, MissingColoursComeFromThePaletteAndOnlineFlagsSurvive)
{
    pullLegacy(document(twoPeers(), {"red", "work", "home"}, Json{{"home", 0xFF00FF00u}}));
    const TagColors& colors = legacy()->tagColors.get();
    ASSERT_EQ(colors.size(), 3u);
    EXPECT_EQ(colors[0], (std::pair<std::string, std::uint32_t>{"home", 0xFF00FF00u}));
    // Builds the colours in the order the book must: the server's own first, then the uncoloured
    // tags in tag order. "work" is chosen with "red" already in the list, so swapping the two
    // lines could change both values.
    TagColors expected{{"home", 0xFF00FF00u}};
    expected.emplace_back("red", paletteColor("red", expected));
    expected.emplace_back("work", paletteColor("work", expected));
    EXPECT_EQ(colors, expected);

    // The online flag is set locally on peer "2" at index 1. The next document puts "2" at index
    // 0, so the flag must follow the id and not the position.
    legacy()->peers[1]->online = true;
    serve(document(Json::array({{{"id", "2"}}, {{"id", "3"}}}), {"red"}));
    EXPECT_TRUE(pullBook());
    EXPECT_TRUE(legacy()->peers[0]->online);
    EXPECT_FALSE(legacy()->peers[1]->online);

    // The second document had no colours, so "red" was coloured against an empty list. "home" and
    // "work" went with the old document and must not reappear in the push.
    ASSERT_TRUE(run(legacy()->changeAlias("3", "three")));
    const Json written = stored();
    ASSERT_TRUE(written["tag_colors"].is_string());
    EXPECT_EQ(Json::parse(written["tag_colors"].get<std::string>()), (Json{{"red", paletteColor("red", {})}}))
        << "the next push writes the colours given";
}

TEST_F(LegacyAbEdits, AddPeersDropsPasswordsMergesAndFillsFromTheGroup)
{
    pullLegacy(
        document(Json::array({{{"id", "1"}, {"alias", "kept"}, {"tags", {"work"}}, {"platform", "Linux"}}}), {"work"}));
    // The group's values differ from those of the book and of the added maps, so each merged field
    // shows which source it came from.
    root->groupModel.peers.set({std::make_shared<Peer>(Peer{"1", "g-user", "g-host", "Windows", "", ""}),
                                std::make_shared<Peer>(Peer{"3", "g3", "g3-host", "Mac OS", "", ""})});
    // Id "1" is already in the book, so its alias and tags must win over these, while its missing
    // hash and user name are filled. Id "3" is new.
    std::vector<Json> maps{{{"id", "1"},
                            {"alias", "other"},
                            {"tags", Json::array()},
                            {"hash", "h1"},
                            {"username", "u1"},
                            {"password", "secret"}},
                           {{"id", "3"}, {"alias", "new"}, {"password", "secret3"}}};
    // No value means success; a failure would come back as its text.
    auto answer = run(legacy()->addPeers(std::move(maps)));
    EXPECT_EQ(answer, std::nullopt);
    ASSERT_EQ(ids(), (std::vector<std::string>{"1", "3"}));
    // The user name is the map's "u1" and not the group's "g-user", so the group fills only what
    // is still empty after the merge.
    const Peer& merged = *legacy()->peers[0];
    EXPECT_EQ(merged.alias, "kept");
    EXPECT_EQ(merged.tags, std::vector<std::string>{"work"});
    EXPECT_EQ(merged.hash, "h1");
    EXPECT_EQ(merged.username, "u1");
    EXPECT_EQ(merged.hostname, "g-host") << "an empty host name from the group";
    EXPECT_EQ(merged.platform, "Linux") << "a platform of its own stays";
    const Peer& added = *legacy()->peers[1];
    EXPECT_EQ(added.password, "");
    EXPECT_EQ(added.hostname, "") << "a new id is stored as it was read";

    ASSERT_EQ(posts().size(), 1u);
    // Python decodes the body as an independent reader. It parses the outer object, then the text
    // in "data", then the text in "tag_colors", and checks that no peer carries a password.
    const std::string oracle = helpers::testing::runPython(R"(
import json, sys
doc = json.loads(json.loads(sys.stdin.read())["data"])
ok = isinstance(doc["tag_colors"], str) and isinstance(json.loads(doc["tag_colors"]), dict)
ok = ok and all("password" not in peer for peer in doc["peers"])
ok = ok and [peer["id"] for peer in doc["peers"]] == ["1", "3"] and doc["peers"][0]["hash"] == "h1"
print("ok" if ok else "bad")
)",
                                                           posts()[0].dump());
    EXPECT_EQ(oracle, "ok\n");
}

TEST_F(LegacyAbEdits, APushBodyIsTheDocumentsTextDumpedAgain)
{
    pullLegacy(document(twoPeers(), {"work"}));
    // With the replace handler, invalid UTF-8 becomes U+FFFD; the default strict handler would
    // throw on the invalid case below.
    const auto text = [](const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); };
    struct Case
    {
        const char* name;
        std::string alias;
    };
    // Each alias stresses escaping, which happens twice: a quote is escaped in the document and
    // again when that text goes into "data". The NUL is appended as a char because a C string
    // literal would end at it.
    const Case cases[] = {
        {"plain", "one"},
        {"quotes and backslashes", R"(a "b" \c\\ \")"},
        {"control bytes", std::string("t\tn\nz\x01") + '\0' + "\x1f\x7f"},
        {"non-ASCII and invalid UTF-8", "caf\xC3\xA9 \xFF\xC3 \xE2\x82"},
        {"an escaped text inside", R"({\"data\":\"null\"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written straight into the peer, so the loop tests only the text building and starts no
        // push.
        legacy()->peers.get().front()->alias = c.alias;
        const std::string body = legacy()->_pushBody();
        // The first check is byte for byte against a plain double dump; the second shows that
        // decoding twice gives the document back.
        EXPECT_EQ(body, text(Json{{"data", text(legacy()->_serialize())}}));
        EXPECT_EQ(posted(Json::parse(body)), Json::parse(text(legacy()->_serialize())));
    }
}

TEST_F(LegacyAbEdits, AMissingIdOrAnUnchangedHashPushesNothing)
{
    pullLegacy(document(twoPeers()));
    // A missing id fails an alias change, yet the hash calls below report true when there is
    // nothing to do, whether the hash is the same or the peer is absent. A legacy book refuses
    // notes and shared passwords.
    EXPECT_FALSE(run(legacy()->changeAlias("nope", "x")));
    EXPECT_TRUE(run(legacy()->changePersonalHashPassword("1", "h1")));
    EXPECT_TRUE(run(legacy()->changePersonalHashPassword("nope", "h1")));
    EXPECT_FALSE(run(legacy()->changeNote("1", "a note")));
    EXPECT_FALSE(run(legacy()->changeSharedPassword("1", "pw")));
    EXPECT_EQ(legacy()->peers[0]->note, "");
    EXPECT_TRUE(posts().empty());

    // An empty hash differs from "h1", so it is a real change that clears the value and is pushed.
    EXPECT_TRUE(run(legacy()->changePersonalHashPassword("1", "")));
    ASSERT_EQ(posts().size(), 1u);
    EXPECT_EQ(posted(posts()[0])["peers"][0]["hash"], "");
    EXPECT_TRUE(toasts().empty()) << "a hash change pushes quietly";
    // Contrasts with the quiet hash change: an alias edit shows the success toast.
    EXPECT_TRUE(run(legacy()->changeAlias("2", "deux")));
    EXPECT_EQ(stored()["peers"][1]["alias"], "deux");
    EXPECT_EQ(toasts(), std::vector<std::string>{"Successful"});
}

TEST_F(LegacyAbEdits, RenamingATagToAnExistingNameChangesNothingElseTheColourMoves)
{
    pullLegacy(document(twoPeers(), {"work", "home"}, Json{{"work", 0xFF112233u}, {"home", 0xFF445566u}}));
    // The clash is found before anything is touched, so tags stay as they were and no push goes
    // out.
    EXPECT_FALSE(run(legacy()->renameTag("work", "home")));
    EXPECT_EQ(toasts(), std::vector<std::string>{"Tag home already exists"});
    EXPECT_TRUE(lastToastRed());
    EXPECT_EQ(legacy()->tags.get(), (std::vector<std::string>{"work", "home"}));
    EXPECT_TRUE(posts().empty());

    EXPECT_TRUE(run(legacy()->renameTag("work", "office")));
    EXPECT_EQ(legacy()->tags.get(), (std::vector<std::string>{"office", "home"}));
    EXPECT_EQ(legacy()->peers[0]->tags, std::vector<std::string>{"office"});
    // The colour value moves to the new name, 0xFF112233 here, and no entry stays behind under the
    // old one.
    const TagColors& colors = legacy()->tagColors.get();
    ASSERT_NE(colorOf(colors, "office"), nullptr);
    EXPECT_EQ(*colorOf(colors, "office"), 0xFF112233u);
    EXPECT_EQ(colorOf(colors, "work"), nullptr);
    EXPECT_EQ(stored()["peers"][0]["tags"], Json::array({"office"}));
}

TEST_F(LegacyAbEdits, DeletingATagClearsItEverywhereWithTheSelection)
{
    Json peers = twoPeers();
    // "work" appears twice on this peer on purpose. Deleting removes the first match only, so
    // work, home, work becomes home, work.
    peers[0]["tags"] = {"work", "home", "work"};
    pullLegacy(document(peers, {"work", "home"}));
    model().selectedTags().set({"work", "home"});
    // Goes through the model and not the book, because the selected tags belong to the model.
    EXPECT_TRUE(run(model().deleteTag("work")));
    EXPECT_EQ(model().selectedTags().get(), std::vector<std::string>{"home"});
    EXPECT_EQ(legacy()->tags.get(), std::vector<std::string>{"home"});
    EXPECT_EQ(colorOf(legacy()->tagColors.get(), "work"), nullptr);
    EXPECT_EQ(legacy()->peers[0]->tags, (std::vector<std::string>{"home", "work"})) << "one entry per peer";
}

TEST_F(LegacyAbEdits, SyncFromRecentPushesOnlyWhatChangedQuietly)
{
    pullLegacy(document(Json::array({{{"id", "1"}, {"alias", "one"}, {"username", "u1"}, {"hostname", "h"}}})));
    ASSERT_EQ(model().peersModel.peers.size(), 1u);
    // User name and host name equal the stored ones. The recent peer has no alias, and that
    // difference must not count as a change.
    PeerList same{std::make_shared<Peer>(Peer{"1", "u1", "h", "", "", ""})};
    run(legacy()->syncFromRecent(same));
    EXPECT_TRUE(posts().empty()) << "an exact match pushes nothing";

    PeerList fresh{std::make_shared<Peer>(Peer{"1", "u1", "h", "", "", ""}),
                   std::make_shared<Peer>(Peer{"5", "u5", "h5", "Linux", "", ""})};
    run(legacy()->syncFromRecent(fresh));
    // Lets the tab's reload finish before its peers are counted below.
    settle();
    EXPECT_EQ(ids(), (std::vector<std::string>{"1", "5"}));
    ASSERT_EQ(posts().size(), 1u);
    EXPECT_EQ(posted(posts()[0])["peers"][1]["hostname"], "h5");
    EXPECT_TRUE(toasts().empty()) << "no toasts";
    EXPECT_EQ(model().peersModel.peers.size(), 2u) << "the load event reloaded the tab";
}

TEST_F(LegacyAbPushSafety, AnUnreadableDocumentKeepsTheBookAndRefusesPushes)
{
    struct Case
    {
        const char* name;
        std::string data;
        std::string reason;
    };
    // A single bad entry rejects the whole document: in the first case "7" is readable, but the
    // numeric id 5 after it means neither is taken. An empty reason means the exact text is not
    // checked.
    const Case cases[] = {
        {"unreadable peer", document(Json::array({{{"id", "7"}}, {{"id", 5}}})).dump(), ""},
        {"colours not an object", document(Json::array(), {"a"}, Json::array({1})).dump(),
         "\"tag_colors\" is not a JSON object"},
        {"colour not an integer", document(Json::array(), {"a"}, Json{{"a", "red"}}).dump(),
         "a tag colour is not an integer"},
        {"data not JSON", "{\"tags\":", "\"data\" is not JSON"},
    };
    pullLegacy(document(twoPeers()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serveText(c.data);
        EXPECT_FALSE(pullBook());
        EXPECT_EQ(ids(), (std::vector<std::string>{"1", "2"})) << "the old book stays whole";
        ASSERT_TRUE(legacy()->unreadableDocument());
        if (!c.reason.empty()) {
            EXPECT_EQ(*legacy()->unreadableDocument(), c.reason);
        }
        // The reason kept from the failed pull is reused in both error texts, with a different
        // prefix for pull and push.
        const std::string refused = "push_ab_failed_tip: " + *legacy()->unreadableDocument();
        EXPECT_EQ(legacy()->pullError.get(), "pull_ab_failed_tip: " + *legacy()->unreadableDocument());
        EXPECT_FALSE(run(legacy()->changeAlias("1", "changed")));
        EXPECT_EQ(legacy()->pushError.get(), refused);
        EXPECT_TRUE(lastToastRed());
        // addPeers reports the refusal as text where the other edits return false.
        EXPECT_EQ(run(legacy()->addPeers({Json{{"id", "8"}}})), std::optional<std::string>("Failed to push to server"));
        EXPECT_TRUE(posts().empty()) << "nothing reaches the server";
        EXPECT_EQ(server->state()["legacy_ab"]["data"], c.data);

        // A document that reads lifts the refusal, and the same edit then goes through with one
        // POST.
        serve(document(twoPeers()));
        EXPECT_TRUE(pullBook());
        EXPECT_FALSE(legacy()->unreadableDocument());
        EXPECT_TRUE(run(legacy()->changeAlias("1", "changed")));
        EXPECT_EQ(posts().size(), 1u);
        // Clears the recorded requests so that the next case counts its POSTs from zero. The token
        // is put back so the existing sign-in keeps working.
        server->reset();
        server->setState({{"tokens", {{token, "ann"}}}});
        serve(document(twoPeers()));
        ASSERT_TRUE(pullBook());
    }
}

TEST_F(LegacyAbPushSafety, EditsDuringAHeldPushGoOutTogetherInOneFollowUp)
{
    struct Case
    {
        const char* name;
        Json hold;
        bool first;
    };
    // In the first case the held POST is still handled after its delay; in the second the scripted
    // error is the answer and nothing is stored.
    const Case cases[] = {
        {"held", {{"method", "POST"}, {"path", "/api/ab"}, {"delay", 0.6}, {"count", 1}, {"route", true}}, true},
        {"held and refused",
         {{"method", "POST"}, {"path", "/api/ab"}, {"delay", 0.6}, {"count", 1}, {"body", R"({"error":"busy"})"}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server->reset();
        server->setState({{"tokens", {{token, "ann"}}}});
        pullLegacy(document(twoPeers()));
        server->scenario(c.hold);
        auto first = testing::startTask(*f.instance, legacy()->changeAlias("1", "first"));
        // The later edits must start only once the first body has reached the server, or they
        // could be part of it.
        ASSERT_TRUE(testing::pumpUntil(*f.scheduler, [&] { return posts().size() == 1; }));
        auto second = testing::startTask(*f.instance, legacy()->changeAlias("2", "second"));
        auto third = testing::startTask(*f.instance, legacy()->changeTagForPeers({"2"}, {"late"}));
        ASSERT_TRUE(testing::pumpUntil(
            *f.scheduler, [&] { return first->has_value() && second->has_value() && third->has_value(); }));
        EXPECT_EQ(**first, c.first);
        // Both later edits succeed through the same follow-up push, even when the push before it
        // was refused.
        EXPECT_TRUE(**second);
        EXPECT_TRUE(**third);
        const auto bodies = posts();
        ASSERT_EQ(bodies.size(), 2u) << "exactly one follow-up";
        EXPECT_EQ(posted(bodies[0])["peers"][1]["alias"], "two") << "the first push predates the later edits";
        const Json last = posted(bodies[1]);
        EXPECT_EQ(last["peers"][1]["alias"], "second");
        EXPECT_EQ(last["peers"][1]["tags"], Json::array({"late"}));
        const Json kept = stored();
        // Each push carries the whole document, so the follow-up also delivers "first" in the case
        // where its own push was refused.
        EXPECT_EQ(kept["peers"][0]["alias"], "first");
        EXPECT_EQ(kept["peers"][1]["alias"], "second");
        EXPECT_EQ(kept["peers"][1]["tags"], Json::array({"late"}));
        EXPECT_EQ(legacy()->pushError.get(), "") << "the follow-up succeeded";
    }
}

} // namespace
} // namespace ui
