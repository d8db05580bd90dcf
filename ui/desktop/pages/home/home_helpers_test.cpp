/*
 * Checks the home page helpers with tables of inputs and expected results, without building a
 * window. Link parsing is tested twice: the final IDs against fixed values, and the underlying
 * splitUri against Python's urllib.parse, run as a child process. The notice tests pass lambdas as
 * probes and a translator that returns its key, so they compare keys rather than translated text.
 * A python3 that can be started is required for the link test.
 */
#include "home_helpers.h"

#include <icon_set.h>
#include <uri_split.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

// Fields left out stay empty strings, which peerName treats as missing.
Peer peerOf(std::string id, std::string user = {}, std::string host = {}, std::string platform = {},
            std::string alias = {})
{
    Peer peer;
    peer.id = std::move(id);
    peer.username = std::move(user);
    peer.hostname = std::move(host);
    peer.platform = std::move(platform);
    peer.alias = std::move(alias);
    return peer;
}

// python3's urllib.parse over `links`: per link the netloc, the path and the query's pairs
// (parse_qsl, blank values kept).
Json pythonSplit(const std::vector<QString>& links)
{
    // The script reads one JSON array from standard input and writes one result per link in the
    // same order, so the caller can match them by index.
    static const char* kScript = R"(
import json, sys, urllib.parse
out = []
for link in json.load(sys.stdin):
    parts = urllib.parse.urlsplit(link)
    out.append({"netloc": parts.netloc, "path": parts.path,
                "query": urllib.parse.parse_qsl(parts.query, keep_blank_values=True)})
json.dump(out, sys.stdout)
)";
    Json input = Json::array();
    for (const auto& link : links) {
        input.push_back(link.toStdString());
    }
    QProcess python;
    python.start("python3", {"-c", kScript});
    python.write(QByteArray::fromStdString(input.dump()));
    // json.load reads until end of input, so without this close Python would keep waiting and the
    // wait below would run out after 20 seconds.
    python.closeWriteChannel();
    EXPECT_TRUE(python.waitForFinished(20000));
    // Without exceptions, empty or broken output becomes a discarded value, which the caller's
    // is_array check turns into a test failure.
    return Json::parse(python.readAllStandardOutput().toStdString(), nullptr, false);
}

TEST(ConnectInputParse, TableAndTheSplitterAgainstPython)
{
    // A no-break space is matched only by the Unicode form of the white-space class, so the case
    // using it guards that option.
    const QString nbsp(QChar(0x00A0));
    struct Case
    {
        QString input, expected;
    };
    // The rows cover each fallback in turn: the id parameter, the last path segment, the host
    // without user info or port, and text that does not split. "://no scheme" contains the link
    // marker yet does not split, so it only loses its blank.
    const std::vector<Case> cases = {
        {"  123 456 789 ", "123456789"},
        {"varno://connection/new/987654321?id=123456789&x=1", "123456789"},
        {"https://example.com/a/b?id=", "b"},
        {"https://example.com/?id=", "example.com"},
        {"varno://connection/new/987654321/", "987654321"},
        {"https://123456789", "123456789"},
        {"varno://123456789", "123456789"},
        {"https://Host.Example:8080/", "Host.Example"},
        {"https://user:pw@HostName:21118", "HostName"},
        {"varno://x/12 3\t45\n6" + nbsp + "789", "123456789"},
        {"varno://x/?id=12+34%2056", "123456"},
        {"://no scheme", "://noscheme"},
        {"1bad://host/123", "1bad://host/123"},
        {"https://host:port/123", "https://host:port/123"},
        {"abc", "abc"},
        {"", ""},
    };
    std::vector<QString> links;
    for (const auto& c : cases) {
        EXPECT_EQ(parseConnectInput(c.input), c.expected) << c.input.toStdString();
        const QString result = parseConnectInput(c.input);
        EXPECT_EQ(parseConnectInput(result), result) << "a second parse changes nothing: " << c.input.toStdString();
        // urlsplit drops tabs and line breaks before it splits; the parse removes them after.
        static const QRegularExpression kDroppedByPython("[\\t\\r\\n]");
        // Only texts that splitUri accepts are compared, trimmed as parseConnectInput trims them;
        // rejected ones are covered by the table alone.
        if (splitUri(c.input.trimmed()) && !c.input.contains(kDroppedByPython)) {
            links.push_back(c.input.trimmed());
        }
    }
    const Json oracle = pythonSplit(links);
    ASSERT_TRUE(oracle.is_array()) << "python3 answered";
    // Both lists are indexed together below, so a differing length must stop the test here.
    ASSERT_EQ(oracle.size(), links.size());
    for (std::size_t i = 0; i < links.size(); ++i) {
        // The optional holds a value, since a link was collected only after splitUri had accepted
        // it.
        const auto parts = *splitUri(links[i]);
        const auto& py = oracle[i];
        // The authority is the whole part with user info and port, "user:pw@HostName:21118" for
        // one row, unlike the bare host the parser returns.
        EXPECT_EQ(parts.authority.toStdString(), py["netloc"].get<std::string>()) << links[i].toStdString();
        EXPECT_EQ(parts.path.toStdString(), py["path"].get<std::string>()) << links[i].toStdString();
        // Python writes its key and value tuples as JSON arrays, so the pairs are built in that
        // shape; order, repeats and blank values all count in the comparison.
        Json query = Json::array();
        for (const auto& [key, value] : parts.query) {
            query.push_back(Json::array({key.toStdString(), value.toStdString()}));
        }
        EXPECT_EQ(query, py["query"]) << links[i].toStdString();
    }
}

TEST(ConnectInputParse, CompleteAtExactlyNineCharacters)
{
    EXPECT_TRUE(isCodeComplete("123 456 789"));
    // Ten characters as typed, but eight once the blanks are gone, so the length must be taken
    // after parsing.
    EXPECT_FALSE(isCodeComplete("12 345 678"));
    EXPECT_FALSE(isCodeComplete("1234567890"));
    EXPECT_TRUE(isCodeComplete("abcdefghi")) << "a length test only";
    EXPECT_TRUE(isCodeComplete("varno://connection/new/111222333"));
}

TEST(PeerNameAndTiles, NameAndSubtitle)
{
    struct Case
    {
        Peer peer;
        QString name, subtitle;
    };
    // The rows step down the name rules: a trimmed alias, a blank alias giving way to user@host,
    // host alone, user alone when the host is only ".local", and last the formatted ID, where the
    // subtitle must be empty.
    const std::vector<Case> cases = {
        {peerOf("123456789", "anna", "mac.local", "Mac OS", "  Work  "), "Work", "123 456 789"},
        {peerOf("123456789", "anna", "Annas-Mac.LOCAL", "Mac OS", "   "), "anna@Annas-Mac", "123 456 789"},
        {peerOf("123456789", "", " pc ", "Windows"), "pc", "123 456 789"},
        {peerOf("123456789", "tomas", ".local", "Linux"), "tomas", "123 456 789"},
        {peerOf("123456789"), "123 456 789", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(peerName(c.peer), c.name) << c.peer.hostname;
        EXPECT_EQ(peerSubtitle(c.peer), c.subtitle) << c.peer.hostname;
    }
}

TEST(RecentPeersLoad, TheDecodeKeepsOrderSkipsNonObjectsAndDropsTheOwnId)
{
    // std::get throws if the decode returned an error, so a failed decode also fails this test.
    auto peers = std::get<std::vector<Peer>>(decodeRecentPeers(
        R"([{"id":"111"}, 5, "x", null, {"id":"999","alias":"me"}, {"id":"222","hostname":"h"}])", "999"));
    ASSERT_EQ(peers.size(), 2u);
    EXPECT_EQ(peers[0].id, "111");
    EXPECT_EQ(peers[1].hostname, "h");
    EXPECT_TRUE(std::get<std::vector<Peer>>(decodeRecentPeers("[]", "999")).empty());
    // The bad texts are broken JSON, JSON that is no list, a numeric ID after a valid entry, and a
    // boolean alias; the third shows that earlier good entries do not rescue the answer.
    for (const char* bad : {"not json", "{}", R"([{"id":"111"},{"id":222}])", R"([{"alias":true}])"}) {
        EXPECT_TRUE(std::holds_alternative<std::string>(decodeRecentPeers(bad, "999"))) << bad;
    }
}

TEST(OnlineState, QueriesAreDeDuplicatedInOrder)
{
    // "3" repeats within one list and "1" across both, so the two kinds of duplicate are covered.
    const std::vector<Peer> recent = {peerOf("3"), peerOf("1"), peerOf("3")};
    const std::vector<Peer> devices = {peerOf("2"), peerOf("1")};
    EXPECT_EQ(onlineQueryIds(recent, devices), (std::vector<std::string>{"3", "1", "2"}));
    EXPECT_TRUE(onlineQueryIds({}, {}).empty());
}

TEST(HomeNotice, ThePriorityTable)
{
    const Translator tr = [](const QString& key) { return key; };
    struct Case
    {
        std::string name;
        NoticeInputs in;
        std::optional<QString> text;
        NoticeAction action = NoticeAction::None;
    };
    auto no = [] { return false; };
    auto yes = [] { return true; };
    // The inner braces fill the probes in declaration order: screen recording, accessibility,
    // input monitoring, installed, daemon. Then come the error text, outgoing-only, service
    // stopped, server not ready and the two restart flags. Swapping two fields of the same type in
    // the header would still compile but change what these rows mean.
    NoticeInputs allMissing{{no, no, no, yes, no}, "", false, true, true, false, false};
    NoticeInputs granted{{yes, yes, yes, yes, yes}, "", false, false, false, false, false};
    // The inputs are taken by value, so each row changes its own copy and the two base sets stay
    // as they are.
    auto with = [](NoticeInputs in, auto change) {
        change(in);
        return in;
    };
    // Rows built on allMissing show which rule wins when several apply; rows built on granted
    // switch on single rules. In "server not ready" the stopped flag is cleared first, because
    // that rule would otherwise answer.
    const std::vector<Case> cases = {
        {"error over all", with(allMissing, [](auto& in) { in.lastError = "core failed"; }), "core failed"},
        {"stop-service over permissions", allMissing, "varno-service-stopped", NoticeAction::StartService},
        {"server not ready", with(allMissing, [](auto& in) { in.serviceStopped = false; }), "varno-no-server"},
        {"one permission", with(granted, [&](auto& in) { in.processTrusted = no; }), "varno-allow-accessibility",
         NoticeAction::OpenAccessibility},
        {"two counted", with(granted, [&](auto& in) { in.canScreenRecording = in.canInputMonitoring = no; }),
         "varno-allow-screen-recording (1 of {2})", NoticeAction::OpenScreenRecording},
        {"restart variant counted",
         with(granted,
              [&](auto& in) {
                  in.canScreenRecording = in.canInputMonitoring = no;
                  in.screenRecordingRestart = true;
              }),
         "varno-restart-screen-recording (1 of {2})", NoticeAction::Restart},
        {"three counted",
         with(granted, [&](auto& in) { in.canScreenRecording = in.processTrusted = in.canInputMonitoring = no; }),
         "varno-allow-screen-recording (1 of {3})", NoticeAction::OpenScreenRecording},
        {"input monitoring restart",
         with(granted,
              [&](auto& in) {
                  in.canInputMonitoring = no;
                  in.inputMonitoringRestart = true;
              }),
         "varno-restart-input-monitoring", NoticeAction::Restart},
        {"daemon missing", with(granted, [&](auto& in) { in.daemonInstalled = no; }), "varno-install-mac-service",
         NoticeAction::InstallDaemon},
        {"daemon rule needs an installed copy",
         with(granted,
              [&](auto& in) {
                  in.daemonInstalled = no;
                  in.installed = no;
              }),
         std::nullopt},
        {"outgoing-only serves nothing", with(allMissing, [](auto& in) { in.outgoingOnly = true; }), std::nullopt},
        {"nothing applies", granted, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto notice = currentNotice(c.in, tr);
        // Both optionals are dereferenced below, so a mismatch has to end the test here.
        ASSERT_EQ(notice.has_value(), c.text.has_value()) << c.name;
        if (notice) {
            EXPECT_EQ(notice->text, *c.text) << c.name;
            EXPECT_EQ(notice->action, c.action) << c.name;
            // A button label must be present exactly when there is an action, or the footer would
            // get a button without a purpose or an action without a button.
            EXPECT_EQ(notice->actionLabel.isEmpty(), c.action == NoticeAction::None) << c.name;
        }
    }
}

TEST(HomeNotice, PermissionsAreAskedOnlyWhenTheirRuleIsReached)
{
    int asked = 0;
    NoticeInputs in;
    in.lastError = "failed";
    // The three probes are copies of one lambda that captures the counter by reference, so they
    // add to the same total.
    in.canScreenRecording = in.processTrusted = in.canInputMonitoring = [&] {
        ++asked;
        return true;
    };
    (void)currentNotice(in, [](const QString& key) { return key; });
    EXPECT_EQ(asked, 0);
    in.lastError.clear();
    (void)currentNotice(in, [](const QString& key) { return key; });
    // With no error set, each of the three probes runs once, giving 3. The installed probe is
    // unset and defaults to false, so the daemon rule adds nothing.
    EXPECT_EQ(asked, 3) << "each computation asks again";
}

} // namespace
} // namespace ui
