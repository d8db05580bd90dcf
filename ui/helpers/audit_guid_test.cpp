/*
 * Drives the audit GUID query against a scripted core and a scripted HTTP getter on a manual
 * clock, then checks the requests, their virtual times and the GUIDs handed to the core. The
 * fixture's answers let a query reach its first request, and a test changes the answers it is
 * about before it starts the query. runFor then drains the core's replies and advances the clock,
 * so results are checked after it. The last test compares the URL encoding with Python's urllib
 * instead.
 */
#include "audit_guid.h"
#include "core_fixture.h"
#include "python_peer.h"

#include <deque>
#include <sstream>

namespace helpers {
namespace {

using standin_core::Answer;
using standin_core::CoreValue;

constexpr const char* kServer = "https://audit.example/api/audit";

// Answers from a script, and notes each request with the virtual time it was made at.
class FakeHttp : public HttpGetter
{
public:
    explicit FakeHttp(bridge::testing::ManualExecutor& executor)
        : m_executor(executor)
    {}

    // The result is settled before it is returned, so a request takes no virtual time and the gaps
    // between the noted times are the query's pauses alone.
    bridge::Pending<HttpGetAnswer> get(std::string url, std::map<std::string, std::string> headers) override
    {
        urls.push_back(url);
        sentHeaders.push_back(headers);
        times.push_back(m_executor.now());
        auto [pending, resolver] = bridge::makePending<HttpGetAnswer>();
        // An empty script gives a failure rather than a wait, which the query counts as one more
        // attempt.
        if (answers.empty()) {
            resolver.settle(bridge::BridgeError{"HTTP", "no answer scripted", {}});
        } else {
            resolver.settle(answers.front());
            answers.pop_front();
        }
        return pending;
    }

    std::deque<Result<HttpGetAnswer, bridge::BridgeError>> answers;
    std::vector<std::string> urls;
    std::vector<std::map<std::string, std::string>> sentHeaders;
    std::vector<std::chrono::milliseconds> times;

private:
    bridge::testing::ManualExecutor& m_executor;
};

class AuditGuid : public bridge::testing::CoreFixture
{
protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        // These answers pass the query's checks on the server, the option and the connection id.
        // The space in the id makes the URL encoding visible, as "c%201".
        standin_core::setAnswer("wire_session_get_audit_server_sync", Answer::value(CoreValue::text(kServer)));
        standin_core::setAnswer("wire_main_get_local_option", Answer::value(CoreValue::text("Y")));
        standin_core::setAnswer("wire_session_get_conn_session_id", Answer::value(CoreValue::text("c 1")));
    }

    bridge::Pending<void> query()
    {
        return queryAuditGuid(*api, session, "peer&1", ConnType::Rdp, {{"Authorization", "Bearer tok"}}, http);
    }

    void runFor(std::chrono::seconds duration)
    {
        // Steps of 100 ms, ten to a second, with the core drained before each, so that a reply can
        // lead to a new timer within the run. The pauses are whole multiples of a step, which
        // keeps the noted times exact.
        for (int i = 0; i < duration.count() * 10; ++i) {
            standin_core::drain();
            executor->advance(std::chrono::milliseconds(100));
        }
        standin_core::drain();
        executor->runPending();
    }

    std::vector<std::string> storedGuids()
    {
        std::vector<std::string> out;
        for (const auto& call : standin_core::calls()) {
            if (call.symbol == "wire_session_set_audit_guid") {
                out.push_back(call.arguments[1].bytes);
            }
        }
        return out;
    }

    const bridge::SessionId session = bridge::SessionId::randomV4();
    FakeHttp http{*executor};
};

// The 20 s would leave room for all six attempts, whose pauses add up to 9 s, so a single URL
// shows that a 404 is not retried. RDP shares conn_type 2 with port forwarding.
TEST_F(AuditGuid, AStatusOtherThan200EndsTheQuery)
{
    http.answers.push_back(HttpGetAnswer{404, "not found"});
    auto done = query();
    runFor(std::chrono::seconds(20));
    EXPECT_TRUE(done.isSettled());
    EXPECT_EQ(http.urls.size(), 1u);
    EXPECT_EQ(http.urls[0], std::string(kServer) + "?id=peer%261&session_id=c%201&conn_type=2");
    EXPECT_EQ(http.sentHeaders[0], (std::map<std::string, std::string>{{"Authorization", "Bearer tok"},
                                                                       {"Content-Type", "application/json"}}));
    EXPECT_TRUE(storedGuids().empty());
}

TEST_F(AuditGuid, RetriesWithPausesUntilAGuid)
{
    // Answers 1, 3 and 5 are an empty JSON text and answers 2 and 4 are null; both mean no GUID
    // yet.
    for (int i = 0; i < 5; ++i) {
        http.answers.push_back(HttpGetAnswer{200, i % 2 == 0 ? "\"\"" : "null"});
    }
    http.answers.push_back(HttpGetAnswer{200, "\"guid-7\""});
    auto done = query();
    runFor(std::chrono::seconds(20));
    EXPECT_TRUE(done.isSettled());
    ASSERT_EQ(http.urls.size(), 6u);
    using std::chrono::milliseconds;
    // Running sums of the pauses 1, 1, 2, 2 and 3 s.
    EXPECT_EQ(http.times, (std::vector<milliseconds>{milliseconds(0), milliseconds(1000), milliseconds(2000),
                                                     milliseconds(4000), milliseconds(6000), milliseconds(9000)}));
    EXPECT_EQ(storedGuids(), std::vector<std::string>{"guid-7"});
}

TEST_F(AuditGuid, FailuresAndBodiesThatAreNoJsonTextCountAsAttempts)
{
    // A failed request, a body that is not JSON, an object and a number: each uses up one attempt.
    http.answers.push_back(bridge::BridgeError{"HTTP", "connection refused", {}});
    http.answers.push_back(HttpGetAnswer{200, "not json"});
    http.answers.push_back(HttpGetAnswer{200, "{\"guid\":\"x\"}"});
    http.answers.push_back(HttpGetAnswer{200, "42"});
    auto done = query();
    runFor(std::chrono::seconds(20));
    EXPECT_TRUE(done.isSettled());
    EXPECT_EQ(http.urls.size(), 6u) << "six attempts, the last two without a scripted answer";
    EXPECT_TRUE(storedGuids().empty());
}

struct StopCase
{
    const char* name;
    std::function<void()> arrange;
};

class AuditGuidStops : public AuditGuid, public ::testing::WithParamInterface<StopCase>
{};

TEST_P(AuditGuidStops, BeforeAnyRequest)
{
    // Runs after SetUp, so it overrides the fixture's answers, and before query(), which reads
    // them.
    GetParam().arrange();
    auto done = query();
    runFor(std::chrono::seconds(1));
    EXPECT_TRUE(done.isSettled());
    EXPECT_TRUE(http.urls.empty());
}

// The case's name becomes part of the test's name, where GoogleTest takes only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    AuditGuid, AuditGuidStops,
    ::testing::Values(
        StopCase{
            "GuidAlreadyHeld",
            [] { standin_core::setAnswer("wire_session_get_audit_guid", Answer::value(CoreValue::text("held"))); }},
        StopCase{"AccountsDisabled",
                 [] { standin_core::setAnswer("wire_is_disable_account", Answer::value(CoreValue::boolean(true))); }},
        StopCase{
            "NoAuditServer",
            [] { standin_core::setAnswer("wire_session_get_audit_server_sync", Answer::value(CoreValue::text(""))); }},
        StopCase{"AskingForANoteIsOff",
                 [] { standin_core::setAnswer("wire_main_get_local_option", Answer::value(CoreValue::text(""))); }},
        StopCase{"CoreFailure", [] { standin_core::setAnswer("wire_is_disable_account", Answer::failure("broken")); }}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST_F(AuditGuid, AChangedConnectionStopsBeforeTheNextRequest)
{
    // The query reads the id once up front and once before each request, so the two queued answers
    // cover the first request. The second attempt, 1 s later, gets "c2" and stops.
    standin_core::queueAnswer("wire_session_get_conn_session_id", Answer::value(CoreValue::text("c1")));
    standin_core::queueAnswer("wire_session_get_conn_session_id", Answer::value(CoreValue::text("c1")));
    standin_core::setAnswer("wire_session_get_conn_session_id", Answer::value(CoreValue::text("c2")));
    http.answers.push_back(HttpGetAnswer{200, "\"\""});
    auto done = query();
    runFor(std::chrono::seconds(5));
    EXPECT_TRUE(done.isSettled());
    EXPECT_EQ(http.urls.size(), 1u);
}

TEST_F(AuditGuid, EncodingAgreesWithPython)
{
    const std::vector<std::pair<std::string, std::string>> values = {
        {"123456789", "sess-1"},
        {"a&b=c", "x y"},
        {"\xC3\xA9t\xC3\xA9", "+/?#%"},
        {"~._-AZaz09", "\xE2\x82\xAC 1"},
    };
    // Four lines per pair: URL, peer id, connection id and our encoding. No value may contain a
    // line break, or the script's groups of four would shift.
    std::string input;
    for (const auto& [peer, conn] : values) {
        input += auditQueryUrl(kServer, peer, conn, ConnType::Terminal) + "\n" + peer + "\n" + conn + "\n" +
                 percentEncode(peer) + "\n";
    }
    // quote(v, safe="") must equal our encoding, and parse_qs must give the values back exactly.
    const std::string script = R"(import sys, urllib.parse
lines = sys.stdin.read().split("\n")
for i in range(0, len(lines) - 1, 4):
    url, peer, conn, ours = lines[i:i + 4]
    query = urllib.parse.urlsplit(url).query
    fields = urllib.parse.parse_qs(query, keep_blank_values=True)
    ok = (urllib.parse.quote(peer, safe="") == ours and fields["id"] == [peer]
          and fields["session_id"] == [conn] and fields["conn_type"] == ["4"]
          and query == "id=" + urllib.parse.quote(peer, safe="") + "&session_id=" + urllib.parse.quote(conn, safe="") + "&conn_type=4")
    print("ok" if ok else "mismatch " + url)
)";
    // Four pairs make 16 lines and a last empty piece after the final break, which the script's
    // `len(lines) - 1` leaves out; it prints one verdict per pair, in order.
    std::istringstream lines(testing::runPython(script, input));
    std::string line;
    for (const auto& value : values) {
        SCOPED_TRACE(value.first);
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line, "ok");
    }
}

} // namespace
} // namespace helpers
