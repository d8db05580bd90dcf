/*
 * Tests the way from a link to an opened session, first the pure functions and then a running app.
 * Table cases pin the link and option forms, and Node's own URL class serves as the reference for
 * splitting a link. The later tests start an AppHarness, feed it links as arguments, as an initial
 * link or as a later delivery, and look at tabs, logs and core calls. Work started by a link is
 * finished with runUntilIdle before its effects are checked.
 */
#include "connect_routing.h"
#include "link_args.h"

#include <app_harness.h>
#include <desktop_tab_controller.h>
#include <log_capture.h>
// The test peers of the daemon's library by their path: ui/models has a peers.h of its own.
#include "../../libs/qel_common/testing/peers.h"
#include <redact.h>

#include <gtest/gtest.h>

#include <sstream>

namespace ui {
namespace {

using Args = std::vector<std::string>;

// Gives nullopt both for text that doesn't parse and for a link that opens nothing, so a case
// expecting nullopt can't tell the two apart.
std::optional<Args> linkArgs(const std::string& text)
{
    auto url = qel_common::url::parse(text);
    return url ? urlLinkToCmdArgs(*url) : std::nullopt;
}

// Covers each branch of urlLinkToCmdArgs. "ab" fails because a bare peer id needs more than two
// characters, and "123456/x/y" because only a "/r" or "/r@..." path may follow one. The password
// case shows both space encodings, "%20" and "+", decoded.
TEST(LinksAndArgs, LinkFormsGiveTheirArguments)
{
    struct Case
    {
        const char* link;
        std::optional<Args> args;
    } cases[] = {
        {"varno://connection/new/123", Args{"--connect", "123"}},
        {"varno://file-transfer/", std::nullopt},
        {"varno://file-transfer/987654321", Args{"--file-transfer", "987654321"}},
        {"varno://ab", std::nullopt},
        {"varno://123456/r", Args{"--connect", "123456/r"}},
        {"varno://123456/r@server.example", Args{"--connect", "123456/r@server.example"}},
        {"varno://123456", Args{"--connect", "123456"}},
        {"varno://123456/x/y", std::nullopt},
        {"varno://config/x", std::nullopt},
        {"varno://password/x", std::nullopt},
        {"varno://connect/42?KEY=abc", Args{"--connect", "42?key=abc"}},
        {"varno://connect/42?relay=", Args{"--connect", "42", "--relay"}},
        {"varno://connect/42?password=p%20w+x&switch_uuid=u1",
         Args{"--connect", "42", "--password", "p w x", "--switch_uuid", "u1"}},
        {"varno://terminal-admin/7", Args{"--terminal-admin", "7"}},
        {"varno://///", Args{}},
        {"varno://", Args{}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(linkArgs(c.link), c.args) << c.link;
    }
}

// Pins order and missing values: the last session option wins, "--relay" counts in any position,
// and a value option at the end of the list changes nothing. Unknown options are skipped one
// argument at a time, so the "x" after "--unknown" is looked at by itself and matches nothing.
TEST(LinksAndArgs, TheOptionWalk)
{
    struct Case
    {
        Args args;
        std::optional<UriLinkType> kind;
        std::string id;
        bool relay;
        std::optional<std::string> password;
    } cases[] = {
        {{"--file-transfer", "A", "--connect", "B"}, UriLinkType::remoteDesktop, "B", false, std::nullopt},
        {{"--relay", "--connect", "A"}, UriLinkType::remoteDesktop, "A", true, std::nullopt},
        {{"--connect", "A", "--password"}, UriLinkType::remoteDesktop, "A", false, std::nullopt},
        {{"--connect"}, std::nullopt, "", false, std::nullopt},
        {{"--port-forward", "P", "--password", "s3"}, UriLinkType::portForward, "P", false, "s3"},
        {{"--rdp", "R", "--unknown", "x"}, UriLinkType::rdp, "R", false, std::nullopt},
        {{"--password", "s3"}, std::nullopt, "", false, "s3"},
    };
    for (const auto& c : cases) {
        const auto request = walkArgs(c.args);
        EXPECT_EQ(request.kind, c.kind) << ::testing::PrintToString(c.args);
        EXPECT_EQ(request.id, c.id) << ::testing::PrintToString(c.args);
        EXPECT_EQ(request.forceRelay, c.relay) << ::testing::PrintToString(c.args);
        EXPECT_EQ(request.password, c.password) << ::testing::PrintToString(c.args);
    }
    // Checked separately because the table has no column for the admin flag.
    EXPECT_TRUE(walkArgs({"--terminal-admin", "7"}).terminalAdmin);
}

// Compares linkParts with what Node reports for the same links, so a node executable must be on
// the PATH.
TEST(LinksAndArgs, PartsAgreeWithNodesUrl)
{
    // Chosen for the edges of splitting: an encoded slash in a value, repeated and empty names, an
    // empty piece between two '&', a parameter without '=', a link without an authority and the
    // malformed escape "%zz".
    const std::vector<std::string> links = {
        "varno://connection/new/123",
        "varno://connect/42?KEY=a%2Fb&Password=p+w",
        "varno://123456/r@host",
        "varno://///",
        "varno://x/%E2%82%AC?a=1&a=2&=z&&b",
        "varno://connect/9?relay",
        "varno:connect/opaque?x=%zz",
    };
    std::string input;
    for (const auto& link : links) {
        // JSON strings hold no raw line breaks, so one line carries exactly one link.
        input += nlohmann::json(link).dump() + "\n";
    }
    // The script prints one JSON line per link in input order. It lower-cases the names because
    // linkParts does so too, while URLSearchParams leaves them alone.
    const std::string script = "const lines=require('fs').readFileSync(0,'utf8').split('\\n').filter(l=>l);"
                               "for(const l of lines){const u=new URL(JSON.parse(l));"
                               "console.log(JSON.stringify({authority:u.host,path:u.pathname,"
                               "query:[...u.searchParams].map(([k,v])=>[k.toLowerCase(),v])}));}";
    const auto out = qel_common::testing::run_command({"/usr/bin/env", "node", "-e", script}, input);
    ASSERT_EQ(out.exit_code, 0);
    std::istringstream lines(out.out);
    // Walks the links in the order they were sent, pairing each with the next output line. Too few
    // lines fail the test at getline.
    for (const auto& link : links) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << link;
        const auto node = nlohmann::json::parse(line);
        auto url = qel_common::url::parse(link);
        ASSERT_TRUE(url) << link;
        const auto parts = linkParts(*url);
        EXPECT_EQ(parts.authority, node["authority"].get<std::string>()) << link;
        EXPECT_EQ(parts.path, node["path"].get<std::string>()) << link;
        // Starts as an array, not null, so that a link without a query equals Node's empty list.
        nlohmann::json query = nlohmann::json::array();
        for (const auto& [k, v] : parts.query) {
            query.push_back({k, v});
        }
        EXPECT_EQ(query, node["query"]) << link;
    }
}

// Redaction has to recognise a name in any case and in encoded form: "Pass%77ord" decodes to
// "Password". Only the value is replaced; the name stays as written, and relay and the fragment
// are untouched.
TEST(LinksAndArgs, LinkLogLinesHideThePasswordAndKey)
{
    const std::string link = "varno://connect/42?password=hunter2&KEY=k3y&Pass%77ord=x&relay=1#top";
    const std::string printed = redactLink(link);
    EXPECT_EQ(printed.find("hunter2"), std::string::npos);
    EXPECT_EQ(printed.find("k3y"), std::string::npos);
    EXPECT_EQ(printed, "varno://connect/42?password=***&KEY=***&Pass%77ord=***&relay=1#top");
    EXPECT_EQ(redactLink("varno://connect/42"), "varno://connect/42");
}

// Separates "handled" from "opened a tab": a link can be handled without a session kind, and a
// session request can be handled without adding a tab.
TEST(LinksAndArgs, HandlingOpensTheSessionOrNothing)
{
    testing::AppHarness app;
    auto& main = app.start({});
    app.runUntilIdle();
    // Nothing handled: a link that does not parse, one that opens nothing, a bare value option.
    for (const Args& args : {Args{"varno://ab"}, Args{"varno://config/x"}, Args{"--connect"}, Args{"--relay"}}) {
        EXPECT_FALSE(handleUriLink(main, args).handled) << ::testing::PrintToString(args);
    }
    EXPECT_FALSE(handleUriLink(main, {}, "not a link").handled);
    // The bring-to-front case.
    const auto front = handleUriLink(main, {}, "varno://///");
    EXPECT_TRUE(front.handled);
    // Handled, yet without a kind, because the link's argument list is empty.
    EXPECT_FALSE(front.kind);

    const auto handled = handleUriLink(main, {"varno://connection/new/987654321"});
    EXPECT_TRUE(handled.handled);
    EXPECT_EQ(handled.kind, UriLinkType::remoteDesktop);
    app.runUntilIdle();
    auto* tabs = mainTabController(main);
    ASSERT_NE(tabs, nullptr);
    // One tab was there from the start, so the session's tab is the second, at index 1.
    ASSERT_EQ(tabs->length(), 2);
    EXPECT_EQ(tabs->state().tabs[1].key, "987654321");

    // This device's own id opens nothing.
    EXPECT_TRUE(handleUriLink(main, {"--connect", "123456789"}).handled);
    app.runUntilIdle();
    // Still two tabs, although the request above counted as handled.
    EXPECT_EQ(tabs->length(), 2);
}

// Follows links that arrive from the platform, at start-up and while running, and checks that
// their secrets stay out of the log.
TEST(LinksAndArgs, DeepLinksReachTheMainWindowOrTheCore)
{
    // Declared before the app so that it already captures the log lines written during start-up.
    testing::LogCapture logs;
    testing::AppHarness app;
    // Has to be set before start, which is when the initial link is picked up.
    app.host.links.initial = "varno://connection/new/987654321?password=hunter2";
    auto& main = app.start({});
    app.runUntilIdle();
    auto* tabs = mainTabController(main);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->length(), 2) << "the initial link opened its tab";
    EXPECT_TRUE(logs.mentions("initialLink: varno://connection/new/987654321?password=***"));

    // The main window's root view handles later links itself.
    app.host.links.deliver("varno://555000111?key=Secret1");
    app.runUntilIdle();
    EXPECT_EQ(tabs->length(), 3);
    // The tab's key is the full id with its "?key=" part, while the log must not show that key.
    EXPECT_EQ(tabs->state().tabs[2].key, "555000111?key=Secret1");
    app.host.links.deliver(std::nullopt);
    EXPECT_TRUE(logs.mentions("uni listen error: uri is empty."));
    EXPECT_FALSE(logs.mentions("hunter2"));
    EXPECT_FALSE(logs.mentions("Secret1"));

    // A window that does not handle links hands them to the core.
    app.core.clearCalls();
    listenUniLinks(main, false);
    app.host.links.deliver("varno://connect/42");
    app.runUntilIdle();
    bool forwarded = false;
    for (const auto& call : app.core.calls()) {
        // Matches the call's name at the start of the text only; the argument is not compared.
        forwarded = forwarded || call.find("sendUrlScheme(") == 0;
    }
    EXPECT_TRUE(forwarded) << ::testing::PrintToString(app.core.calls());
}

} // namespace
} // namespace ui
