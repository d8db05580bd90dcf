/*
 * Checks that a call on TarnwickImpl reaches the core as one call with the right symbol, the right
 * arguments and a port only where one is due. Both tests feed a list of samples to expectRecorded,
 * which clears the core's record, makes the sample's call and compares what the core recorded with
 * what the sample expects. One list comes from testing::methodSamples, the other from
 * handWrittenCalls. Subscriptions are kept until the end of the test, and settle then lets
 * outstanding replies through before the fixture tears the api down.
 */
#include "core_fixture.h"
#include "method_samples.h"

namespace bridge {
namespace {

using testing::CallKind;
using testing::CoreFixture;

// Adds nothing to CoreFixture and only names the group. Each test still gets its own instance and
// api from SetUp, and TearDown fails it for a core fault or for a record, answer or array that did
// not come back.
class TarnwickMethods : public CoreFixture
{};

// Two arguments match only when name, type, null flag and value fields all agree. The type counts
// as well as the value, so an i32 of 9 does not match a u32 of 9, and a null does not match a
// present but empty value.
bool sameArgument(const standin_core::RecordedArgument& a, const standin_core::RecordedArgument& b)
{
    return a.name == b.name && a.type == b.type && a.isNull == b.isNull && a.bytes == b.bytes &&
           a.integer == b.integer && a.texts == b.texts && a.integers == b.integers;
}

// Builds the text for a mismatch message as name, type and value. An argument named connId of type
// i32 with the integer 5 gives connId:i32=5, and a text k with the bytes abc gives k and its type
// followed by "abc" in quotes.
std::string describe(const standin_core::RecordedArgument& a)
{
    std::string out = a.name + ":" + a.type + "=";
    if (a.isNull) {
        return out + "null";
    }
    // No bytes means the integer is printed, so an empty text shows a number here rather than a
    // pair of quotes. List arguments without bytes also start with that number, and their items
    // follow it.
    out += a.bytes.empty() ? std::to_string(a.integer) : "\"" + a.bytes + "\"";
    for (const auto& t : a.texts) {
        out += " [" + t + "]";
    }
    for (auto n : a.integers) {
        out += " " + std::to_string(n);
    }
    return out;
}

// Makes the sample's call and compares the one call the core recorded with what the sample expects.
void expectRecorded(TarnwickImpl& api, testing::Subscriptions& streams, const testing::MethodSample& sample)
{
    // Puts the method's name into each failure below, since one test runs this for many samples
    // and the line number alone would not tell which one failed.
    SCOPED_TRACE(sample.method);
    // Drops what earlier samples and the set-up left in the record, so that the count below covers
    // this sample's call alone.
    standin_core::clearCalls();
    sample.call(api, streams);
    // Read straight after the call, with no settle between, so the core function has to be entered
    // before the method returns. An async method does this in callAsync. A stream reaches the core
    // only once it is listened to, so its sample must do that inside its own call.
    const auto recorded = standin_core::calls();
    // Stops before recorded[0] is read when nothing was recorded, and also rejects a method that
    // makes two calls. A failed ASSERT returns from this helper only, so the loop in the test goes
    // on to the next sample.
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].symbol, sample.symbol);
    EXPECT_EQ(recorded[0].port.has_value(), sample.kind != CallKind::Sync) << "a port exactly when not sync";
    // The loop below indexes both lists by the same i, so their lengths must agree first. A
    // missing or extra argument ends the check here.
    ASSERT_EQ(recorded[0].arguments.size(), sample.expected.size());
    for (std::size_t i = 0; i < sample.expected.size(); ++i) {
        // Compared by position, so the expected list must follow the native order and not the
        // order of the C++ parameters.
        EXPECT_TRUE(sameArgument(recorded[0].arguments[i], sample.expected[i]))
            << "argument " << i << ": got " << describe(recorded[0].arguments[i]) << ", want "
            << describe(sample.expected[i]);
    }
}

TEST_F(TarnwickMethods, EveryMethodReachesItsSymbolWithItsValuesInNativeOrder)
{
    const auto samples = testing::methodSamples();
    // An exact count, because a shorter list would otherwise pass with some methods unchecked. It
    // has to change together with the number of samples.
    ASSERT_EQ(samples.size(), 289u);
    // Local to the test body, so the subscriptions are gone before TearDown resets the api. An
    // open stream's start function holds a pointer to the platform's wire and must not be used
    // after it.
    testing::Subscriptions streams;
    for (const auto& sample : samples) {
        expectRecorded(*api, streams, sample);
    }
    // The async samples drop their Pending results, but their replies may still be on the way.
    // This lets the core's threads post and runs the handlers while the api still exists.
    settle();
}

// The samples above come from the same function table as the methods, so they cannot catch a
// wrong symbol, argument order or fixed value in it. These are written out by hand: every kind
// and argument shape, from every piece of the UI that calls the core. Each argument gets its
// own value, so two arguments of one type swapped show too.
std::vector<testing::MethodSample> handWrittenCalls()
{
    using namespace testing;
    using Api = TarnwickImpl;
    using S = Subscriptions;
    // These short helpers pair a parameter name with the type tag and value the core should
    // record. i32, u32 and usize differ only in the tag, which is what tells a terminal id of 9
    // (i32) from rows of 24 (u32) in sessionOpenTerminal.
    const auto i32 = [](const char* name, std::int64_t v) { return expect(name, bytesOrInt("i32", v)); };
    const auto u32 = [](const char* name, std::int64_t v) { return expect(name, bytesOrInt("u32", v)); };
    const auto usize = [](const char* name, std::int64_t v) { return expect(name, bytesOrInt("usize", v)); };
    // A bool is expected as the integer 1 or 0 under its own tag, so it does not match an i32 of
    // 1.
    const auto flag = [](const char* name, bool v) { return expect(name, bytesOrInt("bool", v ? 1 : 0)); };
    const auto txt = [](const char* name, std::string v) { return expect(name, text("text", std::move(v))); };
    // Has a tag of its own, so a present optional text does not pass for a plain one with the same
    // characters. A missing one is expected with absent() instead, as in the second
    // mainHttpRequest entry.
    const auto optional = [](const char* name, std::string v) {
        return expect(name, text("optional_text", std::move(v)));
    };
    // The expected side of kSampleSession, which the session calls below pass in.
    const auto session = [] { return expect("sessionId", sessionBytes()); };
    constexpr auto kStream = CallKind::Stream;
    constexpr auto kSync = CallKind::Sync;
    constexpr auto kAsync = CallKind::Async;
    // Each entry holds the symbol, the method, the kind, the call and the expected arguments in
    // native order. Where a call passes fewer values than are listed, the method supplies the
    // rest: mainAccountAuth("github") is expected to arrive as op github and rememberMe true, and
    // mainGetEnv() with a key although it takes none. mainHttpRequest appears twice, once with a
    // body and once without, to cover both forms of the optional argument.
    return {
        // Streams.
        {"wire_start_global_event_stream",
         "startGlobalEventStream",
         kStream,
         [](Api& api, S& s) { keep(s, api.startGlobalEventStream("main")); },
         {txt("appType", "main")}},
        {"wire_session_start",
         "sessionStart",
         kStream,
         [](Api& api, S& s) { keep(s, api.sessionStart(kSampleSession, "123456789")); },
         {session(), txt("id", "123456789")}},
        {"wire_session_start_with_displays",
         "sessionStartWithDisplays",
         kStream,
         [](Api& api, S& s) {
             // Two different numbers, so a list that arrives reversed or cut short does not match.
             keep(s, api.sessionStartWithDisplays(kSampleSession, "123456789", {0, 2}));
         },
         {session(), txt("id", "123456789"), expect("displays", ints({0, 2}))}},
        // Frames.
        {"wire_session_get_rgba_size",
         "sessionGetRgbaSize",
         kSync,
         [](Api& api, S&) { (void)api.sessionGetRgbaSize(kSampleSession, 3); },
         {session(), usize("display", 3)}},
        {"wire_session_next_rgba",
         "sessionNextRgba",
         kSync,
         [](Api& api, S&) { (void)api.sessionNextRgba(kSampleSession, 4); },
         {session(), usize("display", 4)}},
        // Connection manager.
        {"wire_cm_check_clients_length",
         "cmCheckClientsLength",
         kAsync,
         [](Api& api, S&) { (void)api.cmCheckClientsLength(2); },
         {usize("length", 2)}},
        {"wire_cm_login_res",
         "cmLoginRes",
         kAsync,
         [](Api& api, S&) { (void)api.cmLoginRes(5, true); },
         {i32("connId", 5), flag("res", true)}},
        {"wire_cm_switch_permission",
         "cmSwitchPermission",
         kAsync,
         [](Api& api, S&) { (void)api.cmSwitchPermission(6, "clipboard", false); },
         {i32("connId", 6), txt("name", "clipboard"), flag("enabled", false)}},
        {"wire_cm_can_elevate", "cmCanElevate", kSync, [](Api& api, S&) { (void)api.cmCanElevate(); }, {}},
        {"wire_cm_offer_files",
         "cmOfferFiles",
         kAsync,
         [](Api& api, S&) {
             (void)api.cmOfferFiles(7, {"/tmp/a.txt", "/tmp/b"});
         },
         {i32("id", 7), expect("paths", texts({"/tmp/a.txt", "/tmp/b"}))}},
        {"wire_cm_drop_folder_chosen",
         "cmDropFolderChosen",
         kAsync,
         [](Api& api, S&) { (void)api.cmDropFolderChosen(0, ""); },
         {i32("id", 0), txt("dir", "")}},
        // General functions.
        {"wire_set_local_ui_option",
         "setLocalUiOption",
         kAsync,
         [](Api& api, S&) { (void)api.setLocalUiOption("peer-tab-index", "2"); },
         {txt("k", "peer-tab-index"), txt("v", "2")}},
        {"wire_query_onlines",
         "queryOnlines",
         kAsync,
         [](Api& api, S&) {
             (void)api.queryOnlines({"111", "222"});
         },
         {expect("ids", texts({"111", "222"}))}},
        {"wire_peer_get_sessions_count",
         "peerGetSessionsCount",
         kSync,
         [](Api& api, S&) { (void)api.peerGetSessionsCount("123456789", 1); },
         {txt("id", "123456789"), i32("connType", 1)}},
        {"wire_install_install_me",
         "installInstallMe",
         kAsync,
         [](Api& api, S&) { (void)api.installInstallMe(" startmenu printer", "/Applications"); },
         {txt("options", " startmenu printer"), txt("path", "/Applications")}},
        // Option stores, with the environment functions' fixed values.
        {"wire_main_get_option_sync",
         "mainGetOptionSync",
         kSync,
         [](Api& api, S&) { (void)api.mainGetOptionSync("access-mode"); },
         {txt("key", "access-mode")}},
        {"wire_main_set_option",
         "mainSetOption",
         kAsync,
         [](Api& api, S&) { (void)api.mainSetOption("approve-mode", "click"); },
         {txt("key", "approve-mode"), txt("value", "click")}},
        {"wire_main_get_peer_option_sync",
         "mainGetPeerOptionSync",
         kSync,
         [](Api& api, S&) { (void)api.mainGetPeerOptionSync("123456789", "alias"); },
         {txt("id", "123456789"), txt("key", "alias")}},
        {"wire_main_set_peer_option",
         "mainSetPeerOption",
         kAsync,
         [](Api& api, S&) { (void)api.mainSetPeerOption("123456789", "force-always-relay", "Y"); },
         {txt("id", "123456789"), txt("key", "force-always-relay"), txt("value", "Y")}},
        {"wire_main_set_peer_ui_option_sync",
         "mainSetPeerUiOptionSync",
         kSync,
         [](Api& api, S&) { (void)api.mainSetPeerUiOptionSync("123456789", "wm_RemoteDesktop", "frame"); },
         {txt("id", "123456789"), txt("k", "wm_RemoteDesktop"), txt("v", "frame")}},
        {"wire_main_get_env",
         "mainGetEnv",
         kSync,
         [](Api& api, S&) { (void)api.mainGetEnv(); },
         {txt("key", "DISABLE_TARNWICK_RESTORE_WINDOW_POSITION")}},
        {"wire_main_set_env",
         "mainSetEnv",
         kSync,
         [](Api& api, S&) { (void)api.mainSetEnv(); },
         {txt("key", "IS_TERMINAL_ADMIN"), txt("value", "Y")}},
        // Start-up, system, account and HTTP through the core.
        {"wire_main_init",
         "mainInit",
         kAsync,
         [](Api& api, S&) { (void)api.mainInit("/Users/me/Documents"); },
         {txt("appDir", "/Users/me/Documents"), txt("customClientConfig", "")}},
        {"wire_main_set_home_dir",
         "mainSetHomeDir",
         kAsync,
         [](Api& api, S&) { (void)api.mainSetHomeDir(); },
         {txt("home", "")}},
        {"wire_main_handle_wayland_screencast_restore_token",
         "mainHandleWaylandScreencastRestoreToken",
         kAsync,
         [](Api& api, S&) { (void)api.mainHandleWaylandScreencastRestoreToken("get"); },
         {txt("key", "wayland-restore-token"), txt("value", "get")}},
        {"wire_main_account_auth",
         "mainAccountAuth",
         kAsync,
         [](Api& api, S&) { (void)api.mainAccountAuth("github"); },
         {txt("op", "github"), flag("rememberMe", true)}},
        {"wire_main_http_request",
         "mainHttpRequest",
         kAsync,
         [](Api& api, S&) {
             (void)api.mainHttpRequest("https://api.example.net/x", "post", std::string("{}"), "{\"a\":\"b\"}");
         },
         {txt("url", "https://api.example.net/x"), txt("method", "post"), optional("body", "{}"),
          txt("header", "{\"a\":\"b\"}")}},
        {"wire_main_http_request",
         "mainHttpRequest",
         kAsync,
         [](Api& api, S&) { (void)api.mainHttpRequest("https://api.example.net/y", "get", std::nullopt, "{}"); },
         {txt("url", "https://api.example.net/y"), txt("method", "get"), expect("body", absent()),
          txt("header", "{}")}},
        {"wire_main_store_fav",
         "mainStoreFav",
         kAsync,
         [](Api& api, S&) {
             (void)api.mainStoreFav({"333", "444"});
         },
         {expect("favs", texts({"333", "444"}))}},
        // Sessions.
        {"wire_session_add_sync",
         "sessionAddSync",
         kSync,
         [](Api& api, S&) {
             (void)api.sessionAddSync(kSampleSession, "123456789", true, false, true, false, true, "uuid-1", false,
                                      "secret", true, std::string("token-1"));
         },
         {session(), txt("id", "123456789"), flag("isFileTransfer", true), flag("isViewCamera", false),
          flag("isPortForward", true), flag("isRdp", false), flag("isTerminal", true), txt("switchUuid", "uuid-1"),
          flag("forceRelay", false), txt("password", "secret"), flag("isSharedPassword", true),
          optional("connToken", "token-1")}},
        {"wire_session_add_existed_sync",
         "sessionAddExistedSync",
         kSync,
         [](Api& api, S&) { (void)api.sessionAddExistedSync("123456789", kSampleSession, {1}, true); },
         {txt("id", "123456789"), session(), expect("displays", ints({1})), flag("isViewCamera", true)}},
        {"wire_session_switch_display",
         "sessionSwitchDisplay",
         kAsync,
         [](Api& api, S&) {
             (void)api.sessionSwitchDisplay(true, kSampleSession, {0, 1});
         },
         {flag("isDesktop", true), session(), expect("value", ints({0, 1}))}},
        {"wire_session_open_terminal",
         "sessionOpenTerminal",
         kAsync,
         [](Api& api, S&) { (void)api.sessionOpenTerminal(kSampleSession, 9, 24, 80); },
         {session(), i32("terminalId", 9), u32("rows", 24), u32("cols", 80)}},
        {"wire_session_resize_terminal",
         "sessionResizeTerminal",
         kAsync,
         [](Api& api, S&) { (void)api.sessionResizeTerminal(kSampleSession, 9, 40, 132); },
         {session(), i32("terminalId", 9), u32("rows", 40), u32("cols", 132)}},
        {"wire_session_request_file_drop_target",
         "sessionRequestFileDropTarget",
         kAsync,
         [](Api& api, S&) {
             (void)api.sessionRequestFileDropTarget(kSampleSession, {"a.txt", "b.png"});
         },
         {session(), expect("names", texts({"a.txt", "b.png"}))}},
        {"wire_session_get_common_sync",
         "sessionGetCommonSync",
         kSync,
         [](Api& api, S&) { (void)api.sessionGetCommonSync(kSampleSession, "is_screenshot_supported", ""); },
         {session(), txt("key", "is_screenshot_supported"), txt("param", "")}},
        {"wire_session_get_option",
         "sessionGetOption",
         kAsync,
         [](Api& api, S&) { (void)api.sessionGetOption(kSampleSession, "view_style"); },
         {session(), txt("arg", "view_style")}},
    };
}

TEST_F(TarnwickMethods, HandWrittenCallsReachTheirSymbolsArgumentsAndFixedValues)
{
    const auto calls = handWrittenCalls();
    // A lower bound, so entries can be added freely while a list that has lost many of them still
    // fails.
    ASSERT_GE(calls.size(), 30u);
    testing::Subscriptions streams;
    // All entries share one api and run in list order, so slots bound by an earlier call stay
    // bound for the later ones.
    for (const auto& call : calls) {
        expectRecorded(*api, streams, call);
    }
    // Runs the outstanding replies before the fixture tears down, as in the test above.
    settle();
}

} // namespace
} // namespace bridge
