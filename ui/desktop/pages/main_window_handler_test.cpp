// Window 0's method handler, called as other windows call it, on a desktop of two offscreen
// screens (this program's main writes their configuration before the application starts).

#include "main_window_handler.h"

#include <account_models.h>
#include <app_harness.h>
#include <ffi.h>
#include <log_capture.h>
#include <platform_ffi.h>
#include <qt_facility_host.h>
#include <shell_neighbours.h>
#include <window_manager.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

// What one call came to: answered stays false while the reply has not run, failed comes with the
// error's text, and value stays null both for an answer of none and for a JSON null.
struct Outcome
{
    bool answered = false;
    bool failed = false;
    std::string error;
    Json value; // null for none
};

// The main window with the handler installed, and a remote-desktop window 4 beside it.
struct Main : testing::InstanceFixture
{
    // The order matters: refresh_current_user goes through the global FFI and does nothing without
    // one, so it is registered before any call, and the handler is installed last, on an instance
    // that is ready.
    Main()
    {
        init();
        global = FFI::create(*instance);
        instance->registry().put<FFI>("", global, true);
        (void)instance->mainWindowControl();
        installMainWindowHandler(*instance);
        remote = std::make_unique<QWidget>();
        // The host gets a bare pointer while remote keeps ownership, so the widget has to stay
        // alive as long as calls may reach window 4.
        host.multi.attach(4, remote.get());
        host.multi.windows[4].hidden = false;
    }

    // Sends a call to window 0 the way window `from` would, runs the scheduler until nothing more
    // can proceed, and returns what the reply left behind.
    Outcome call(const std::string& method, const Json& argument, int from = 4)
    {
        Outcome out;
        host.multi.invoke(0, method, argument, from, [&out](host::Answer answer) {
            out.answered = true;
            // The answer is nested: the outer layer tells failure from success, the inner optional
            // tells none from a value. That is why the value is reached through two dereferences.
            if (!answer) {
                out.failed = true;
                out.error = answer.error().text;
            } else if (*answer) {
                out.value = **answer;
            }
        });
        // Methods that run as tasks reply from the scheduler. A call that waits for a window which
        // never starts goes idle here too, and comes back with answered still false.
        scheduler->runUntilIdle();
        return out;
    }

    std::shared_ptr<FFI> global;
    std::unique_ptr<QWidget> remote;
};

// A complete, valid connect argument. The failure cases below each spoil one member of it, and its
// password and token are unusual enough to search for in the logs.
const Json kConnect = {{"id", "987654321"},     {"isFileTransfer", true},      {"isViewCamera", false},
                       {"isTerminal", false},   {"isTcpTunneling", false},     {"isRDP", false},
                       {"password", "hunter2"}, {"isSharedPassword", nullptr}, {"forceRelay", false},
                       {"connToken", "tok-123"}};

// Each row of the table gives a call, the effect to look for and the expected answer.
// get_screen_list has its own test below, since its answer depends on the screens.
TEST(MainMethodHandler, TheTwelveMethodsAndAnUnknownOne)
{
    struct Case
    {
        std::string method;
        Json argument;
        // What the call did, checked on the fixture after it.
        std::function<void(Main&)> check;
        // A null here stands for an answer of none, because Outcome does not tell the two apart.
        Json answer;
        // False where the call awaits a new window's start, which no entry runs here.
        bool settles = true;
    };
    const std::vector<Case> cases = {
        {"main_window_on_top", "", [](Main& m) { EXPECT_EQ(m.host.logOf("main: show").size(), 1u); }, nullptr},
        // The refresh ran: it read the token (none here, so it sent nothing).
        {"refresh_current_user", nullptr,
         [](Main& m) {
             const auto calls = m.core.calls();
             EXPECT_EQ(std::count(calls.begin(), calls.end(), "mainGetLocalOption(access_token)"), 1);
         },
         nullptr},
        {"rebuild", nullptr, [](Main&) {}, nullptr},
        {"show", Json{{"id", 4}},
         [](Main& m) { EXPECT_TRUE(tarnwickWinManager(*m.instance).activeWindows.contains(4)); }, nullptr},
        {"hide", Json{{"id", 4}},
         [](Main& m) { EXPECT_TRUE(tarnwickWinManager(*m.instance).inactiveWindows.contains(4)); }, nullptr},
        {"connect", kConnect,
         [](Main& m) {
             // The ASSERT leaves this lambda when nothing was launched, so launched[0] is not read
             // from an empty list.
             ASSERT_EQ(m.host.multi.launched.size(), 1u);
             const auto launch = Json::parse(m.host.multi.launched[0]);
             EXPECT_EQ(launch["id"], "987654321");
             EXPECT_EQ(launch["password"], "hunter2") << "the session gets the password";
             EXPECT_EQ(launch["connToken"], "tok-123");
         },
         nullptr, false},
        {"bump_mouse", Json{{"dx", 3}, {"dy", -2}},
         [](Main& m) {
             // Both numbers must reach the host unchanged. The expected true is the host's own
             // answer, scripted in the loop below and passed back by the handler.
             EXPECT_EQ(m.host.logOf("host: bumpMouse"),
                       std::vector<std::string>{R"(host: bumpMouse {"dx":3,"dy":-2})"});
         },
         true},
        {"move_tab_to_new_window", "4,987654321,s1,RemoteDesktop",
         [](Main& m) { EXPECT_EQ(m.host.logOf("mw 4: invoke new_remote_desktop").size(), 1u); }, nullptr},
        {"open_monitor_session",
         R"({"window_id":4,"peer_id":"P","display":-1,"display_count":2,"window_type":3,"screen_rect":{"l":0,"t":0,"r":1920,"b":1080}})",
         [](Main& m) {
             // This argument is a JSON text, not a map, so the case also covers the decoder's
             // parsing of strings. As with connect, the launch is recorded although the call does
             // not settle.
             ASSERT_EQ(m.host.multi.launched.size(), 1u);
             EXPECT_NE(m.host.multi.launched[0].find(R"("screen_rect")"), std::string::npos);
         },
         nullptr, false},
        {"varno_toolbar_panel", R"({"action":"pin"})",
         [](Main& m) {
             // An unknown action: the panel's handler ignores it and no panel window starts.
             EXPECT_TRUE(m.host.multi.launched.empty());
             EXPECT_EQ(ToolbarPanelWindow::of(*m.instance).current.get(), nullptr);
         },
         nullptr},
        {"remote_window_coords", "3", [](Main&) {}, "[]"},
        {"remote_window_coords", "x", [](Main&) {}, nullptr},
        {"no_such_method", Json{{"id", 4}},
         [](Main& m) { EXPECT_TRUE(tarnwickWinManager(*m.instance).activeWindows.empty()); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.argument.dump());
        // A new fixture for each case: windows, launches and log lines of one call must not count
        // towards the next.
        Main m;
        m.host.channelAnswers["bumpMouse"] = true;
        // Window 4 is registered as an idle remote-desktop window, which gives
        // move_tab_to_new_window a window to reuse: the tab is sent to 4 as new_remote_desktop.
        tarnwickWinManager(*m.instance).remoteDesktopWindows = {4};
        tarnwickWinManager(*m.instance).inactiveWindows = {4};
        // For "show" the window starts in neither list, so finding it in activeWindows afterwards
        // is the work of the call.
        if (c.method == "show") {
            tarnwickWinManager(*m.instance).inactiveWindows.clear();
        }
        const auto out = m.call(c.method, c.argument);
        EXPECT_EQ(out.answered, c.settles);
        EXPECT_FALSE(out.failed) << out.error;
        // For a call that has not settled, value was never written and is still null, which is
        // what those rows expect.
        EXPECT_EQ(out.value, c.answer);
        c.check(m);
    }
}

// The answer is a JSON text inside a JSON value, so it is parsed a second time before the screens
// are compared with the configuration main writes.
TEST(MainMethodHandler, TheScreenListOfBothScreens)
{
    Main m;
    const auto out = m.call("get_screen_list", nullptr);
    ASSERT_TRUE(out.value.is_string());
    const auto screens = Json::parse(out.value.get<std::string>());
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0]["frame"], (Json{{"l", 0.0}, {"t", 0.0}, {"r", 1920.0}, {"b", 1080.0}}));
    // Edges are positions, not sizes: the right edge is x 1920 plus width 1280, so 3200. The scale
    // factor of 2 is reported beside the frame and does not divide it.
    EXPECT_EQ(screens[1]["frame"], (Json{{"l", 1920.0}, {"t", 0.0}, {"r", 3200.0}, {"b", 1024.0}}));
    EXPECT_EQ(screens[1]["visibleFrame"], screens[1]["frame"]) << "no panels offscreen";
    EXPECT_EQ(screens[0]["scaleFactor"], 1.0);
    EXPECT_EQ(screens[1]["scaleFactor"], 2.0);
}

// A required value that is absent or of the wrong type must fail the call with a reason, logged
// once, and leave no window launched or marked active.
TEST(MainMethodHandler, MissingOrMistypedRequiredValuesFailTheCall)
{
    auto without = [](const char* key) {
        Json j = kConnect;
        j.erase(key);
        return j;
    };
    auto with = [](const char* key, Json value) {
        Json j = kConnect;
        j[key] = std::move(value);
        return j;
    };
    // Types are not converted: a number is no id, the text "false" is no boolean and the text "4"
    // is no window id. "show" and "hide" fail in the installed handler itself, the other methods
    // inside the call's task, and both ways must log alike.
    const std::vector<std::pair<std::string, Json>> cases = {
        {"connect", without("id")},
        {"connect", with("id", 987654321)},
        {"connect", with("isRDP", "false")},
        {"connect", without("isTerminal")},
        {"connect", with("password", 5)},
        {"connect", "not a map"},
        {"show", Json{{"id", "4"}}},
        {"hide", "not a map"},
        {"hide", Json::object()},
        {"open_monitor_session", R"({"window_id":4,"peer_id":"P","display_count":2,"window_type":3})"},
        {"open_monitor_session", R"({"window_id":"4"})"},
        {"open_monitor_session", "not json"},
    };
    for (const auto& [method, argument] : cases) {
        SCOPED_TRACE(method + " " + argument.dump());
        Main m;
        // Made after the fixture, so the counts cover the call alone and not the setup.
        testing::LogCapture logs;
        const auto out = m.call(method, argument);
        EXPECT_TRUE(out.failed);
        EXPECT_FALSE(out.error.empty());
        EXPECT_EQ(logs.countPrefix("[Main] " + method + " failed: "), 1u);
        // The reason may name a field but not its value, and most of the connect cases still carry
        // the password.
        EXPECT_FALSE(logs.mentions("hunter2"));
        EXPECT_TRUE(m.host.multi.launched.empty());
        EXPECT_TRUE(tarnwickWinManager(*m.instance).activeWindows.empty());
    }
}

// Unlike the methods above, a tab move that does not parse is no failure: the handler logs the
// decoder's lines at debug level, skips the move as the window id or type is empty, and answers
// none.
TEST(MainMethodHandler, MoveTabLogsWhatDoesNotParseAndOpensNothing)
{
    // The fields go by position. In the last case RemoteDesktop stands third, where the session id
    // belongs, so the type is reported as missing and not as unknown.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"x,987654321,s1,RemoteDesktop", "Failed to parse window id 'x,987654321,s1,RemoteDesktop': not an integer"},
        {"4,987654321,s1,Nope", "Failed to parse window type '4,987654321,s1,Nope': no window kind of that name"},
        {"4,987654321,RemoteDesktop", "Failed to parse window type '4,987654321,RemoteDesktop': no fourth element"},
    };
    for (const auto& [argument, line] : cases) {
        Main m;
        tarnwickWinManager(*m.instance).remoteDesktopWindows = {4};
        tarnwickWinManager(*m.instance).inactiveWindows = {4};
        testing::LogCapture logs;
        const auto out = m.call("move_tab_to_new_window", argument);
        EXPECT_FALSE(out.failed);
        EXPECT_TRUE(out.value.is_null());
        EXPECT_EQ(logs.count(line), 1u) << argument;
        EXPECT_TRUE(m.host.logOf("mw 4: invoke").empty()) << argument;
        EXPECT_TRUE(m.host.multi.launched.empty()) << argument;
    }
}

TEST(MainMethodHandler, BumpMouseAnswersFalseWithoutTheHost)
{
    // A host that answers false and a host with no scripted answer must look the same to the
    // caller.
    for (const auto& host : std::vector<std::optional<Json>>{false, std::nullopt}) {
        Main m;
        if (host) {
            m.host.channelAnswers["bumpMouse"] = *host;
        }
        EXPECT_EQ(m.call("bump_mouse", Json{{"dx", 1}, {"dy", 1}}).value, false);
    }
}

// Here the calls pass through the Qt facility, which writes the call lines, so the instance is
// built by hand on that host instead of through the fixture.
TEST(MainMethodHandler, TheQtFacilityLogsCallsRedactedAndNeverBumpMouse)
{
    testing::ScriptedCore core;
    auto scheduler = testing::makeCoreScheduler();
    testing::FakeHost fake(*scheduler);
    testing::QtFacilityHost qtHost(fake);
    UiInstance instance(qtHost, scheduler);
    instance.spawn(platformFFI(instance).init("main"));
    scheduler->runUntilIdle();
    installMainWindowHandler(instance);
    testing::LogCapture logs;
    int answers = 0;
    auto count = [&answers](host::Answer) { ++answers; };
    qtHost.multi.invoke(0, "bump_mouse", Json{{"dx", 1}, {"dy", 2}}, 4, count);
    // A connect argument sent as text is refused, since the decoder wants a map, yet its call line
    // is still written and must hide the secrets inside the text as well.
    qtHost.multi.invoke(0, "connect", kConnect.dump(), 4, count);
    qtHost.multi.invoke(0, "connect", kConnect, 4, count);
    // Replies may need both Qt's event loop and the scheduler, so the two take turns. The number
    // of rounds is fixed because the third call does not answer, and waiting for it would not end.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        scheduler->runUntilIdle();
    }
    EXPECT_EQ(answers, 2) << "the bump and the failed text argument; the map's session window is still starting";
    // The handler is installed with bump_mouse in its list of calls that are not logged.
    EXPECT_EQ(logs.countPrefix("[Main] call bump_mouse"), 0u);
    EXPECT_EQ(logs.countPrefix("[Main] call connect with args "), 2u);
    EXPECT_FALSE(logs.mentions("hunter2"));
    EXPECT_FALSE(logs.mentions("tok-123"));
    // The masked members must appear, so a line that simply dropped its arguments would not pass.
    EXPECT_TRUE(logs.mentions(R"("password":"***")"));
    EXPECT_TRUE(logs.mentions(R"("connToken":"***")"));
}

} // namespace
} // namespace ui

// The screens are described in a file that Qt's offscreen platform reads while QApplication is
// constructed, so both the file and the environment variable must be in place before that.
int main(int argc, char** argv)
{
    // Two screens side by side, the second at twice the pixel density.
    const auto config = std::filesystem::temp_directory_path() / ("main_window_screens_" + std::to_string(getpid()));
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before Qt opens it. The process id in its name keeps parallel runs apart.
    std::ofstream(config) << R"({"screens":[)"
                          << R"({"name":"one","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"dpr":1},)"
                          << R"({"name":"two","x":1920,"y":0,"width":1280,"height":1024,"logicalDpi":96,"dpr":2}]})";
    const std::string platform = "offscreen:configfile=" + config.string();
    setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    // The last argument of 0 keeps logging rules already set in the environment, while the
    // platform above is forced.
    setenv("QT_LOGGING_RULES", "qt.qpa.fonts=false", 0);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove(config);
    return result;
}
