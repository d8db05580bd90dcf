// The irregular signatures, written down by hand from the function descriptions rather than from
// the table, as a second reading of what the generated methods must do.

#include "core_fixture.h"

#include <functional>

namespace bridge {
namespace {

using testing::CoreFixture;

class TarnwickIrregular : public CoreFixture
{
protected:
    // Expects exactly one call since the record was last cleared, so a test that makes several
    // must call clearCalls() between them. The check is not fatal: an empty record gives a blank
    // call instead of indexing an empty vector, and a longer one gives its first call.
    standin_core::RecordedCall only()
    {
        settle();
        auto recorded = standin_core::calls();
        EXPECT_EQ(recorded.size(), 1u);
        return recorded.empty() ? standin_core::RecordedCall{} : recorded[0];
    }

    const SessionId id = SessionId::randomV4();
    // The 16 raw bytes rather than the 36-character text, held in a string to compare with a
    // recorded argument's bytes.
    std::string idBytes() const { return {id.bytes().begin(), id.bytes().end()}; }
};

// "name:type" of each recorded argument, in native order.
std::vector<std::string> shape(const standin_core::RecordedCall& call)
{
    std::vector<std::string> out;
    for (const auto& a : call.arguments) {
        out.push_back(a.name + ":" + a.type);
    }
    return out;
}

// The id is the second native argument in both calls, behind a text in one and a bool in the
// other. The first call must carry no reply port and the second must carry one.
TEST_F(TarnwickIrregular, SessionIdSecond)
{
    (void)api->sessionAddExistedSync("peer7", id, {1, 2}, true);
    auto added = only();
    EXPECT_EQ(added.symbol, "wire_session_add_existed_sync");
    EXPECT_FALSE(added.port);
    EXPECT_EQ(shape(added),
              (std::vector<std::string>{"id:text", "sessionId:session_id", "displays:i32_list", "isViewCamera:bool"}));
    EXPECT_EQ(added.arguments[0].bytes, "peer7");
    EXPECT_EQ(added.arguments[1].bytes, idBytes());

    // Without this the record would hold both calls and only() would fail on a count of 2.
    standin_core::clearCalls();
    (void)api->sessionSwitchDisplay(true, id, {3});
    auto switched = only();
    EXPECT_EQ(switched.symbol, "wire_session_switch_display");
    EXPECT_TRUE(switched.port);
    EXPECT_EQ(shape(switched), (std::vector<std::string>{"isDesktop:bool", "sessionId:session_id", "value:i32_list"}));
    // A bool is recorded as an integer, so true reads back as 1.
    EXPECT_EQ(switched.arguments[0].integer, 1);
    EXPECT_EQ(switched.arguments[1].bytes, idBytes());
}

// The symbols end in _sync, yet each call must carry a reply port, so the suffix can't be used to
// tell how a function is called.
TEST_F(TarnwickIrregular, AsyncDespiteTheirNames)
{
    struct Case
    {
        const char* symbol;
        // Held back as a callable so that the loop can clear the record right before running it;
        // calls made while the table is built would all land in one record.
        std::function<void()> call;
    };
    const Case cases[] = {
        {"wire_session_read_local_dir_sync", [&] { (void)api->sessionReadLocalDirSync(id, "/tmp", true); }},
        {"wire_session_read_local_empty_dirs_recursive_sync",
         [&] { (void)api->sessionReadLocalEmptyDirsRecursiveSync(id, "/tmp", false); }},
        {"wire_session_read_remote_empty_dirs_recursive_sync",
         [&] { (void)api->sessionReadRemoteEmptyDirsRecursiveSync(id, "/", true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        standin_core::clearCalls();
        c.call();
        auto call = only();
        EXPECT_EQ(call.symbol, c.symbol);
        EXPECT_TRUE(call.port) << "called with a reply port";
    }
}

// Some native arguments are not the caller's to give: the method fills them in itself.
// mainHandleWaylandScreencastRestoreToken("tok"), for one, must reach the core as key
// "wayland-restore-token" and value "tok".
TEST_F(TarnwickIrregular, AlwaysValues)
{
    struct Case
    {
        const char* symbol;
        std::function<void()> call;
        std::vector<std::pair<std::string, std::string>> texts; // name, value of the text arguments
    };
    const Case cases[] = {
        {"wire_main_get_env", [&] { (void)api->mainGetEnv(); }, {{"key", "DISABLE_TARNWICK_RESTORE_WINDOW_POSITION"}}},
        {"wire_main_set_env", [&] { (void)api->mainSetEnv(); }, {{"key", "IS_TERMINAL_ADMIN"}, {"value", "Y"}}},
        {"wire_main_init", [&] { (void)api->mainInit("/docs"); }, {{"appDir", "/docs"}, {"customClientConfig", ""}}},
        {"wire_main_set_home_dir", [&] { (void)api->mainSetHomeDir(); }, {{"home", ""}}},
        {"wire_main_handle_wayland_screencast_restore_token",
         [&] { (void)api->mainHandleWaylandScreencastRestoreToken("tok"); },
         {{"key", "wayland-restore-token"}, {"value", "tok"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        standin_core::clearCalls();
        c.call();
        auto call = only();
        EXPECT_EQ(call.symbol, c.symbol);
        // Fatal, unlike the checks around it, because the loop below indexes both lists by the
        // same i. A mismatch ends the whole test, so later cases do not run.
        ASSERT_EQ(call.arguments.size(), c.texts.size());
        for (std::size_t i = 0; i < c.texts.size(); ++i) {
            EXPECT_EQ(call.arguments[i].name, c.texts[i].first);
            EXPECT_EQ(call.arguments[i].type, "text");
            EXPECT_EQ(call.arguments[i].bytes, c.texts[i].second);
        }
    }
    // Kept out of the table because rememberMe is checked through its integer, while the loop
    // above expects each argument to be a text.
    standin_core::clearCalls();
    (void)api->mainAccountAuth("github");
    auto auth = only();
    ASSERT_EQ(auth.arguments.size(), 2u);
    EXPECT_EQ(auth.arguments[0].bytes, "github");
    EXPECT_EQ(auth.arguments[1].name, "rememberMe");
    EXPECT_EQ(auth.arguments[1].integer, 1) << "rememberMe is always true";
}

// The methods all spell it 2Fa, but the symbols differ: verify2fa has no underscore before the 2,
// has_valid_2fa_sync has one. A symbol therefore can't be worked out from the method name by one
// rule.
TEST_F(TarnwickIrregular, TwoFaNames)
{
    struct Case
    {
        const char* symbol;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"wire_main_generate2fa", [&] { (void)api->mainGenerate2Fa(); }},
        {"wire_main_verify2fa", [&] { (void)api->mainVerify2Fa("123456"); }},
        {"wire_main_has_valid_2fa_sync", [&] { (void)api->mainHasValid2FaSync(); }},
        {"wire_session_send2fa", [&] { (void)api->sessionSend2Fa(id, "654321", true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        standin_core::clearCalls();
        c.call();
        EXPECT_EQ(only().symbol, c.symbol);
    }
}

// These symbols lack the wire_session_ prefix but still take a session id as their first argument,
// recorded with the session_id type and as raw bytes.
TEST_F(TarnwickIrregular, NonSessionFunctionsThatTakeASessionIdFirst)
{
    struct Case
    {
        const char* symbol;
        std::function<void()> call;
        // Counts the id too: mainSetInputSource has 2, the id and the source text.
        std::size_t arguments;
    };
    const Case cases[] = {
        {"wire_main_set_input_source", [&] { (void)api->mainSetInputSource(id, "Input source 2"); }, 2},
        {"wire_set_cur_session_id", [&] { (void)api->setCurSessionId(id); }, 1},
        {"wire_will_session_close_close_session", [&] { (void)api->willSessionCloseCloseSession(id); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        standin_core::clearCalls();
        c.call();
        auto call = only();
        EXPECT_EQ(call.symbol, c.symbol);
        ASSERT_EQ(call.arguments.size(), c.arguments);
        EXPECT_EQ(call.arguments[0].type, "session_id");
        EXPECT_EQ(call.arguments[0].bytes, idBytes());
    }
}

} // namespace
} // namespace bridge
