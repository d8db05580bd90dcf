/*
 * Feeds the decoders good, malformed and mistyped JSON and checks both what survives and what is
 * logged. The launch tests look at one map at a time: the session id with its takeover window,
 * then a map with many members of the wrong kind at once. The last test covers the arguments of
 * the calls, sent as a map or as JSON text, where a bad required member refuses the whole call.
 * The expected log lines are compared word for word, so a change of wording in the decoders shows
 * up here.
 */
#include "remote_window_args.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ui {
namespace {

using Json = CallJson;

// Matches the whole line, not a part of it.
bool logged(const SessionTabArgs& args, const std::string& line)
{
    return std::find(args.logLines.begin(), args.logLines.end(), line) != args.logLines.end();
}

TEST(RemoteWindowLaunch, SessionIdIsLowerCasedOrDroppedWithTheTakeover)
{
    struct Case
    {
        const char* name;
        // Kept as JSON and not as a text, so a row can also pass a number.
        Json sessionId;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"valid", "5d3b8a7c-2f41-4e6b-9a10-3c7d2e8f1b04", "5d3b8a7c-2f41-4e6b-9a10-3c7d2e8f1b04"},
        {"upper case", "5D3B8A7C-2F41-4E6B-9A10-3C7D2E8F1B04", "5d3b8a7c-2f41-4e6b-9a10-3c7d2e8f1b04"},
        {"no UUID", "5d3b8a7c-2f41-4e6b-9a10", std::nullopt},
        {"a number", 42, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto args =
            decodeSessionWindowLaunch(Json{{"id", "77"}, {"session_id", c.sessionId}, {"tab_window_id", 2}});
        ASSERT_EQ(args.sessionId.has_value(), c.expected.has_value());
        // Every row gives a "session_id", so the flag is set exactly when no id came out of it.
        EXPECT_EQ(args.sessionIdInvalid, !c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(args.sessionId->toString(), *c.expected);
            // A valid id keeps the takeover window 2 that was sent with it.
            EXPECT_EQ(args.session.tabWindowId, 2);
            EXPECT_TRUE(args.logLines.empty());
        } else {
            EXPECT_EQ(args.session.tabWindowId, std::nullopt) << "a takeover it cannot name is dropped";
            EXPECT_EQ(args.logLines, std::vector<std::string>{"invalid session_id in launch parameters"});
        }
    }
}

TEST(RemoteWindowLaunch, WrongKindsAreRefusedOneByOne)
{
    // Mixes good and bad members, so one refusal must not spoil its neighbours: "switch_uuid" and
    // "windowId" still come through beside a numeric password and a fractional tab window.
    const auto args = decodeSessionWindowLaunch(Json::parse(
        R"({"id":"77","display":"1","displays":[0,"1",2.5,null,3,4294967296],"password":7,"switch_uuid":"s",
            "forceRelay":"yes","isSharedPassword":true,"windowId":4,"tab_window_id":1.5,
            "screen_rect":{"l":0,"t":0,"r":"x","b":1}})"));
    EXPECT_EQ(args.id, "77");
    EXPECT_EQ(args.session.display, std::nullopt);
    // Of six elements only 0 and 3 stay: the text, the fraction and the null are no integers, and
    // 4294967296 is 2 to the 32nd, beyond int's range.
    EXPECT_EQ(args.session.displays, (std::vector<std::int32_t>{0, 3}));
    EXPECT_EQ(args.session.password, std::nullopt);
    EXPECT_EQ(args.switchUuid, "s");
    EXPECT_EQ(args.session.forceRelay, std::nullopt);
    EXPECT_EQ(args.session.isSharedPassword, true);
    EXPECT_EQ(args.windowId, 4);
    EXPECT_EQ(args.session.tabWindowId, std::nullopt);
    EXPECT_EQ(args.screenRect, std::nullopt) << "an incomplete rectangle is none";
    for (const char* line :
         {"\"display\" must be an integer", "\"displays\" element 1 is no integer, dropped",
          "\"displays\" element 2 is no integer, dropped", "\"displays\" element 5 is no integer, dropped",
          "\"password\" must be a text", "\"forceRelay\" must be a boolean", "\"tab_window_id\" must be an integer"}) {
        EXPECT_TRUE(logged(args, line)) << line << ::testing::PrintToString(args.logLines);
    }
    // The id "77" and the password 7 are the only sources of a 7 in this map, and no dropped
    // element sits at index 7, so any 7 in a line would be a leaked value.
    for (const auto& line : args.logLines) {
        EXPECT_EQ(line.find("7"), std::string::npos) << "no member's value in a line: " << line;
    }
    const auto full =
        decodeSessionWindowLaunch(Json::parse(R"({"id":"77","screen_rect":{"l":1920,"t":0,"r":3840.0,"b":1080}})"));
    // The edges become origin and size: the width is 3840 - 1920 = 1920 and the height 1080 - 0 =
    // 1080. The 3840.0 shows that a fraction-typed edge is accepted.
    EXPECT_EQ(full.screenRect, QRectF(1920, 0, 1920, 1080));
    // The same text would be accepted as a call argument, but the launch decoder does not unpack
    // it.
    EXPECT_TRUE(decodeSessionWindowLaunch(Json("{\"id\":\"77\"}")).id.empty()) << "a launch map is a map";
    EXPECT_TRUE(decodeSessionWindowLaunch(Json::object()).id.empty());
}

TEST(RemoteWindowHandler, ArgumentsOfTheCalls)
{
    // The map is passed as JSON text here, so this covers the unpacking as well as the
    // lower-casing.
    const auto added =
        decodeNewSessionArgument(Json(R"({"id":"55","session_id":"5D3B8A7C-2F41-4E6B-9A10-3C7D2E8F1B04"})"));
    ASSERT_TRUE(std::holds_alternative<SessionTabArgs>(added));
    EXPECT_EQ(std::get<SessionTabArgs>(added).sessionId->toString(), "5d3b8a7c-2f41-4e6b-9a10-3c7d2e8f1b04");
    // In turn: text that does not parse, an empty id, a numeric id, a list, and a bare number.
    for (const Json& refused : {Json("{\"id\":"), Json(R"({"id":""})"), Json(R"({"id":5})"), Json("[1]"), Json(3)}) {
        EXPECT_TRUE(std::holds_alternative<std::string>(decodeNewSessionArgument(refused))) << refused.dump();
    }
    // An invalid session id does not refuse the call: the tab is still added, without the takeover
    // of window 1.
    const auto invalid = decodeNewSessionArgument(Json{{"id", "55"}, {"session_id", "x"}, {"tab_window_id", 1}});
    EXPECT_EQ(std::get<SessionTabArgs>(invalid).session.tabWindowId, std::nullopt);

    struct Cached
    {
        Json argument;
        // None stands for a refused argument, so each row states both the outcome and the value of
        // close.
        std::optional<bool> close;
    };
    const Cached cached[] = {
        {Json(R"({"id":"55","close":true})"), true},           {Json{{"id", "55"}, {"close", false}}, false},
        {Json(R"({"id":"55","close":"true"})"), std::nullopt}, {Json(R"({"id":"55"})"), std::nullopt},
        {Json(R"({"id":55,"close":true})"), std::nullopt},     {Json("55"), std::nullopt},
    };
    for (const auto& c : cached) {
        const auto decoded = decodeCachedSessionDataArgument(c.argument);
        const auto* call = std::get_if<CachedSessionDataCall>(&decoded);
        EXPECT_EQ(call ? std::optional(call->close) : std::nullopt, c.close) << c.argument.dump();
    }

    const auto display = decodeDisplaySessionArgument(Json(R"({"id":"55","display":1})"));
    EXPECT_EQ(std::get<DisplaySessionCall>(display).display, 1);
    EXPECT_TRUE(
        std::holds_alternative<std::string>(decodeDisplaySessionArgument(Json(R"({"id":"55","display":"1"})"))));
    EXPECT_EQ(decodePeerIdArgument(Json("55")), "55");
    // A number is not turned into a text, even when its digits would make a peer id.
    EXPECT_EQ(decodePeerIdArgument(Json(55)), std::nullopt);
    EXPECT_TRUE(decodeFullscreenArgument(Json("true")));
    // Near misses all mean off: other letter case, a real boolean, "1" and null.
    for (const Json& off : {Json("True"), Json(true), Json("1"), Json()}) {
        EXPECT_FALSE(decodeFullscreenArgument(off)) << off.dump();
    }
}

} // namespace
} // namespace ui
