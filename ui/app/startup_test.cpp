/*
 * Runs the start-up of each window kind inside an AppHarness and checks what it leaves behind; the
 * two argument tables call planLaunch directly. A test first sets the core options and answers the
 * start-up will read, calls app.start, then pumps with runUntilIdle or moves the clock with
 * advance. The result is read from four records: the step trace, the host's log, the core's calls
 * and the stream arguments. Several checks depend on the order of these steps, because an instance
 * can end while the harness is pumped and timers fire only when the clock reaches them.
 */
#include "launch_args.h"
#include "shell_neighbours.h"
#include "startup.h"
#include <window_calls.h>

#include <app_harness.h>
#include <ffi.h>
#include <log_capture.h>
#include <platform_ffi.h>
#include <state_global.h>
#include <theme.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>

namespace ui {
namespace {

using testing::AppHarness;
using testing::LogCapture;

// An absent line yields lines.size(), so a result below size() means the line is there and one
// equal to size() means it is not. With duplicates the first position counts.
std::size_t indexOf(const std::vector<std::string>& lines, const std::string& line)
{
    auto it = std::find(lines.begin(), lines.end(), line);
    return it == lines.end() ? lines.size() : std::size_t(it - lines.begin());
}

// Each row fixes one rule of precedence between the launch arguments; planLaunch is called on its
// own, with no window.
TEST(StartupLaunchArgs, KindByArguments)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        LaunchKind kind;
    };
    // Position matters for --cm: behind --server-id it leaves a main window. --install wins over
    // --update-installed even when it comes second. The toolbar panel needs a JSON true, so the
    // string "yes" stays an ordinary multi-window.
    const Case cases[] = {
        {"none is the main window", {}, LaunchKind::Main},
        {"--cm first", {"--cm"}, LaunchKind::ConnectionManager},
        {"--cm counts only first", {"--server-id", "--cm"}, LaunchKind::Main},
        {"--install anywhere", {"x", "--install"}, LaunchKind::Install},
        {"--install before --update-installed", {"--update-installed", "--install"}, LaunchKind::Install},
        {"--update-installed", {"a", "--update-installed"}, LaunchKind::UpdateInstalled},
        {"multi_window", {"multi_window", "2", R"({"type":2})"}, LaunchKind::MultiWindow},
        {"toolbar panel", {"multi_window", "5", R"({"toolbarPanel":true})"}, LaunchKind::ToolbarPanel},
        {"toolbarPanel not true", {"multi_window", "5", R"({"toolbarPanel":"yes"})"}, LaunchKind::MultiWindow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(planLaunch(c.args).kind, c.kind);
    }
}

// The id and the JSON are judged separately: a bad id does not lose the window type, and bad JSON
// does not lose the id.
TEST(StartupLaunchArgs, LaunchJsonAndWindowIds)
{
    struct Case
    {
        const char* name;
        std::string id;
        std::string json;
        // Empty when the id text is not accepted as a number.
        std::optional<int> windowId;
        WindowType type;
        const char* appType;
    };
    // Unusable JSON, a type given as a string and a number outside the known types such as 9 all
    // end as Unknown with an empty appType. Type 0 is a known type, yet its appType is empty too.
    // The id must be digits from the first character on, so " 3" is refused although it holds a
    // number.
    const Case cases[] = {
        {"empty JSON", "3", "", 3, WindowType::Unknown, ""},
        {"not JSON", "3", "{oops", 3, WindowType::Unknown, ""},
        {"not a map", "3", "[1]", 3, WindowType::Unknown, ""},
        {"type not an integer", "3", R"({"type":"2"})", 3, WindowType::Unknown, ""},
        {"type 0 is Main, no session kind", "3", R"({"type":0})", 3, WindowType::Main, ""},
        {"file transfer", "2", R"({"type":2})", 2, WindowType::FileTransfer, "file transfer"},
        {"remote", "4", R"({"type":1})", 4, WindowType::RemoteDesktop, "remote"},
        {"terminal", "4", R"({"type":5})", 4, WindowType::Terminal, "terminal"},
        {"type out of range", "4", R"({"type":9})", 4, WindowType::Unknown, ""},
        {"id not decimal", "x3", R"({"type":2})", std::nullopt, WindowType::FileTransfer, "file transfer"},
        {"id with a sign and spaces", " 3", "{}", std::nullopt, WindowType::Unknown, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = planLaunch({"multi_window", c.id, c.json});
        EXPECT_EQ(plan.windowId, c.windowId);
        EXPECT_EQ(plan.windowType, c.type);
        EXPECT_EQ(plan.appType, c.appType);
        // The id is written into the launch map even when the JSON gave no map: for "{oops" the
        // map still answers windowId 3.
        if (c.windowId) {
            EXPECT_EQ(plan.launchMap.at("windowId"), *c.windowId);
        }
    }
}

// With no type in the JSON there is no kind to start, so the window keeps its facts, runs no step
// and ends by itself.
TEST(Startup, MultiWindowWithEmptyJsonStoresTheIdAndStartsNothing)
{
    AppHarness app;
    LogCapture logs;
    bool lastEnded = false;
    // Set before the start, since the only window ends during the pumping below.
    app.process.onLastInstanceEnded = [&] { lastEnded = true; };
    auto& instance = app.start({"multi_window", "3", ""});
    EXPECT_EQ(logs.count("launch args: [multi_window, 3, ]"), 1u);
    // The id is stored in the instance and in its global state already when start returns, before
    // anything is pumped.
    EXPECT_EQ(instance.windowId, 3);
    EXPECT_EQ(stateGlobal(instance).windowId, 3);
    EXPECT_EQ(instance.windowType, WindowType::Unknown);
    EXPECT_TRUE(startupTrace(instance).steps.empty());
    // Nothing may use the instance reference after this: the window ends here and the count drops
    // to 0.
    app.runUntilIdle();
    EXPECT_EQ(app.process.instanceCount(), 0u);
    EXPECT_TRUE(lastEnded);
    EXPECT_TRUE(app.core.streamArguments().empty());
}

// The type alone would start a file transfer; the unreadable id is what stops it, with one log
// line and the window ended.
TEST(Startup, InvalidWindowIdIsLoggedAndEnds)
{
    AppHarness app;
    LogCapture logs;
    app.start({"multi_window", "three", R"({"type":2})"});
    app.runUntilIdle();
    EXPECT_EQ(logs.count("invalid window id"), 1u);
    EXPECT_EQ(app.process.instanceCount(), 0u);
}

// Restoring after the show would make the window jump in front of the user, so the trace must hold
// the restore at a lower index than "show 2".
TEST(Startup, FileTransferRestoresBeforeShowing)
{
    AppHarness app;
    auto& instance = app.start({"multi_window", "2", R"({"type":2,"id":"77","password":"pw"})"});
    app.runUntilIdle();
    const auto& steps = startupTrace(instance).steps;
    const auto restore = indexOf(steps, "restoreWindowPosition FileTransfer 2");
    // An assertion rather than an expectation, as the order check below means nothing if the
    // restore step is missing.
    ASSERT_LT(restore, steps.size());
    EXPECT_LT(restore, indexOf(steps, "show 2"));
    EXPECT_EQ(instance.desktopType, DesktopType::fileTransfer);
    // The stream carries the bare app type here, with no window id, unlike that of a remote
    // window.
    EXPECT_EQ(app.core.streamArguments(), std::vector<std::string>{"file transfer"});
    EXPECT_FALSE(app.host.multi.windows.at(2).hidden);
    EXPECT_TRUE(app.host.multi.windows.at(2).preventClose);
    EXPECT_FALSE(app.host.multi.windows.at(2).movable);
    EXPECT_EQ(app.host.multi.windows.at(2).title, "File Transfer - Varno");
}

// Session windows restore a position per peer, and per display if one was given, unless the launch
// map brings a screen_rect.
TEST(Startup, RemotePositionRestoreAndScreenRect)
{
    struct Case
    {
        const char* name;
        const char* json;
        // The exact trace line expected, or null when no restore step may appear.
        const char* restore;
        // A window opened for a screen: there, and full screen 300 ms later.
        std::optional<host::Rect> placed = std::nullopt;
    };
    // The mere presence of screen_rect turns the restore off, even with only "l" in it. A full
    // rectangle also places the window: left 1920 and top 0 each move in by 30 to give 1950, 30,
    // while the size is 600 by 400 whatever the screen measures.
    const Case cases[] = {
        {"peer and display", R"({"type":1,"id":"77","display":1})",
         "restoreWindowPosition RemoteDesktop 4 peer 77 display 1"},
        {"screen_rect skips it", R"({"type":1,"id":"77","screen_rect":{"l":0}})", nullptr},
        {"camera too", R"({"type":3,"id":"8"})", "restoreWindowPosition ViewCamera 4 peer 8"},
        {"a screen's rectangle", R"({"type":1,"id":"77","screen_rect":{"l":1920.0,"t":0.0,"r":3840.0,"b":1080.0}})",
         nullptr, host::Rect{1950, 30, 600, 400}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each row, so that trace, windows and clock start afresh.
        AppHarness app;
        auto& instance = app.start({"multi_window", "4", c.json});
        app.runUntilIdle();
        const auto& steps = startupTrace(instance).steps;
        // Looks for any restore step by its prefix, so a restore with a different peer or display
        // also counts for the rows that expect none.
        const bool restored = std::any_of(steps.begin(), steps.end(),
                                          [](const std::string& s) { return s.starts_with("restoreWindowPosition"); });
        EXPECT_EQ(restored, c.restore != nullptr);
        if (c.restore) {
            EXPECT_LT(indexOf(steps, c.restore), steps.size());
        }
        EXPECT_LT(indexOf(steps, "DraggablePositions.load"), steps.size());
        EXPECT_LT(indexOf(steps, "show 4"), steps.size());
        if (c.placed) {
            EXPECT_EQ(app.host.multi.windows.at(4).frame, *c.placed);
            // The switch to full screen waits on a timer, so the frame is checked before the clock
            // moves and the full-screen state after it.
            app.advance(300);
            app.runUntilIdle();
            EXPECT_TRUE(stateGlobal(instance).fullscreen.get());
        }
    }
}

// The id in the argument keeps the event streams of two remote windows apart: window 3 listens on
// "remote,3".
TEST(Startup, RemoteWindowStreamIsNamedByItsId)
{
    AppHarness app;
    app.start({"multi_window", "3", R"({"type":1})"});
    app.runUntilIdle();
    EXPECT_EQ(app.core.streamArguments(), std::vector<std::string>{"remote,3"});
}

// Steps and window calls are compared as whole lists, so an added, missing or moved entry fails
// the test. A deliberate change to the start-up order has to be made here as well.
TEST(Startup, MainWindowOrder)
{
    AppHarness app;
    // Shows up below as "alwaysOnTop true" in the options of waitUntilReadyToShow.
    app.core.setOption("buildin", "main-window-always-on-top", "Y");
    auto& instance = app.start({});
    app.runUntilIdle();
    const std::vector<std::string> steps = {"initEnv main", "updateSystemWindowTheme", "checkUpdate",
                                            "mainCheckConnectStatus", "startService", "loadCache", "refreshCurrentUser",
                                            // The root view's home page starts its state.
                                            "home: keepAlive", "home: onlines handler", "home: startStoppedService",
                                            "home: loadRecentPeers", "home: periodic", "home: stop-service",
                                            "home: active-window callback", "home: method handler", "home: links",
                                            "home: window size", "App", "useMacUnifiedTitleBar",
                                            "restoreWindowPosition Main", "registerActiveWindow 0", "shown"};
    EXPECT_EQ(startupTrace(instance).steps, steps);
    // The opacity goes to 1 only after show and focus, and the title and the resizable flag follow
    // once the window is visible.
    const std::vector<std::string> control = {"main: setPreventClose true",
                                              "main: setMovable false",
                                              "main: waitUntilReadyToShow alwaysOnTop true",
                                              "main: show",
                                              "main: focus",
                                              "main: setOpacity 1",
                                              "main: setTitle Varno",
                                              "main: setResizable true"};
    EXPECT_EQ(app.host.logOf("main: "), control);
    const auto calls = app.core.calls();
    // The core must be initialised with the documents directory before its connect status is asked
    // for. A missing mainInit would fail this too, as its index would be the list's size.
    EXPECT_LT(indexOf(calls, "mainInit(" + platformFFI(instance).documentsDir() + ", )"),
              indexOf(calls, "mainCheckConnectStatus()"));
    EXPECT_EQ(app.core.streamArguments(), std::vector<std::string>{"main"});
    auto global = instance.registry().find<FFI>();
    ASSERT_NE(global, nullptr);
    EXPECT_TRUE(global->serverModel.serviceStarted);
    EXPECT_TRUE(global->abModel.cacheLoaded);
    EXPECT_TRUE(global->groupModel.cacheLoaded);
    // The two cache loads and the user refresh each read the token once (none here, so none of
    // them loaded or sent anything).
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "mainGetLocalOption(access_token)"), 3);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "mainLoadAb()"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "mainLoadGroup()"), 0);
    EXPECT_FALSE(instance.registry().remove<FFI>()) << "the window-wide root is permanent";
}

// Counterpart to the main window's run without a token: with one stored, the address book and the
// group cache are each loaded, and not a second time by the user refresh.
TEST(Startup, AStoredTokenLoadsEachCacheOnce)
{
    AppHarness app;
    app.core.setOption("local", "access_token", "stored");
    // No account requests: only the cache load is looked at.
    app.core.answer("isDisableAccount", true);
    app.start({});
    app.runUntilIdle();
    const auto calls = app.core.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "mainLoadAb()"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "mainLoadGroup()"), 1);
}

// The same main start-up takes two other branches here: no title bar step, and a window that is
// fixed in size.
TEST(Startup, IncomingOnlyIsNotResizableAndSkipsTheTitleBar)
{
    AppHarness app;
    app.core.answer("isIncomingOnly", true);
    auto& instance = app.start({});
    app.runUntilIdle();
    const auto& steps = startupTrace(instance).steps;
    EXPECT_EQ(indexOf(steps, "useMacUnifiedTitleBar"), steps.size());
    EXPECT_EQ(app.host.logOf("main: setResizable"), std::vector<std::string>{"main: setResizable false"});
}

// Both pages use the main window's control and the "main" stream, but leave desktopType unset.
TEST(Startup, InstallAndUpdateWindows)
{
    struct Case
    {
        const char* name;
        const char* arg;
        std::vector<std::string> control;
    };
    // The lists differ in more than size: the update page is made fixed in size before it is
    // shown, while the install page is centred again after the reveal.
    const Case cases[] = {
        {"install",
         "--install",
         {"main: waitUntilReadyToShow size 800x600 center background", "main: show", "main: focus",
          "main: setOpacity 1", "main: center"}},
        {"update",
         "--update-installed",
         {"main: waitUntilReadyToShow size 480x344 center background", "main: setResizable false", "main: show",
          "main: focus", "main: setOpacity 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness app;
        auto& instance = app.start({c.arg});
        app.runUntilIdle();
        EXPECT_EQ(app.host.logOf("main: "), c.control);
        EXPECT_EQ(instance.desktopType, std::nullopt);
        EXPECT_EQ(app.core.streamArguments(), std::vector<std::string>{"main"});
    }
}

// Shared start of the connection manager. Its window is shown with opacity 0 and revealed later by
// timers or by the first-show latches, so the tests step the clock and watch the opacity.
class StartupCm : public ::testing::Test
{
protected:
    // The client state must be in place before the start, which reads it. On return the clock has
    // not reached the first reveal, and the tests count their milliseconds from here.
    UiInstance& start()
    {
        // One file transfer: the window stays shown (with no connection it hides) and shows tabs,
        // no card, so the reveal is the start-up's own.
        app.core.answer("cmGetClientsState",
                        R"([{"id":1,"authorized":true,"is_file_transfer":true,"is_view_camera":false,)"
                        R"("is_terminal":false,"port_forward":"","name":"laptop","avatar":"","peer_id":"123",)"
                        R"("keyboard":true,"clipboard":true,"audio":true,"file":true,"restart":true,)"
                        R"("recording":false,"block_input":false,"privacy_mode":false,"disconnected":false,)"
                        R"("from_switch":false,"in_voice_call":false,"incoming_voice_call":false}])");
        auto& instance = app.start({"--cm"});
        app.run();
        return instance;
    }
    // 0 means not revealed yet, even if the window counts as visible.
    double opacity() { return app.control()->opacityValue; }

    AppHarness app;
};

// Pins the early timer to the millisecond: still 0 at 799, revealed at 800.
TEST_F(StartupCm, EarlyRevealWithoutACard)
{
    start();
    EXPECT_EQ(opacity(), 0);
    app.advance(799);
    EXPECT_EQ(opacity(), 0);
    app.advance(1);
    EXPECT_EQ(opacity(), 1);
    EXPECT_EQ(app.core.callCount("mainHideDock"), 1u);
    EXPECT_EQ(app.core.callCount("cmInit"), 1u);
}

// The late timer is the fallback that reveals the window whatever is shown: 800 + 2199 = 2999 ms
// is still dark, and one more makes 3000.
TEST_F(StartupCm, ACardSkipsTheEarlyRevealButNotTheLateOne)
{
    auto& instance = start();
    // Has to be set before the 800 ms timer fires, as the flag is looked at then.
    cmWindowState(instance).cmCardClientShown = true;
    app.advance(800);
    EXPECT_EQ(opacity(), 0);
    app.advance(2199);
    EXPECT_EQ(opacity(), 0);
    app.advance(1);
    EXPECT_EQ(opacity(), 1);
}

// The reveal needs both latches, which may arrive in separate calls; 32 ms are counted from the
// call that completes the pair.
TEST_F(StartupCm, FirstShowLatchesRevealAfter32ms)
{
    auto& instance = start();
    cmWindowState(instance).cmCardClientShown = true;
    // Sets the first latch only. The 100 ms that follow are well over 32, so a timer started by
    // one latch would show.
    cmFirstShowStep(instance, true, false);
    app.advance(100);
    EXPECT_EQ(opacity(), 0) << "one latch is not enough";
    cmFirstShowStep(instance, false, true);
    app.advance(31);
    EXPECT_EQ(opacity(), 0);
    app.advance(1);
    EXPECT_EQ(opacity(), 1);
    // A marker value: any further reveal would put it back to 1. The 5000 ms then pass both the
    // 800 and the 3000 ms timers.
    app.control()->setOpacity(0.5);
    app.advance(5000);
    EXPECT_EQ(opacity(), 0.5) << "the later timers find nothing pending";
}

// A hidden start still makes the window ready, without showing or revealing it, so that a later
// showCmWindow can bring it up.
TEST_F(StartupCm, HiddenStartThenALaterShow)
{
    app.core.setOption("cm", "hide_cm", "true");
    auto& instance = start();
    app.runUntilIdle();
    auto& state = cmWindowState(instance);
    EXPECT_TRUE(state.cmWindowReady);
    EXPECT_FALSE(state.cmWindowShown);
    EXPECT_TRUE(instance.registry().find<FFI>()->serverModel.hideCm);
    EXPECT_FALSE(app.control()->visible);
    EXPECT_EQ(opacity(), 0);

    // Cleared so that the indexes below count from the later show and not from the start-up.
    app.host.log.clear();
    // The saved position is applied after setBounds and so decides where the window ends up.
    state.cmWindowSavedPosition = std::make_pair(10.0, 18.0);
    instance.spawn(showCmWindow(instance));
    app.runUntilIdle();
    const auto log = app.host.logOf("main: ");
    // Guards the six indexed reads below; more log lines may follow them.
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(log[0], "main: minimize");
    EXPECT_TRUE(log[1].starts_with("main: setBounds ")) << log[1];
    EXPECT_EQ(log[2], "main: setPosition 10,18");
    EXPECT_EQ(log[3], "main: setOpacity 1");
    EXPECT_EQ(log[4], "main: show");
    EXPECT_EQ(log[5], "main: focus");
    EXPECT_TRUE(state.cmWindowShown);

    app.host.log.clear();
    // cmWindowShown is true by now, so this second call must not touch the window at all.
    instance.spawn(showCmWindow(instance));
    app.runUntilIdle();
    EXPECT_TRUE(app.host.logOf("main: ").empty()) << "already shown";
}

// The comparison is case-sensitive: "True" does not hide, and the window comes up as usual with a
// fixed size.
TEST_F(StartupCm, HideCmOnlyExactlyTrue)
{
    app.core.setOption("cm", "hide_cm", "True");
    auto& instance = start();
    app.runUntilIdle();
    EXPECT_TRUE(cmWindowState(instance).cmWindowShown);
    EXPECT_EQ(app.host.logOf("main: setResizable"), std::vector<std::string>{"main: setResizable false"});
}

// The same theme text goes to both windows. Only the session window acts on it, so the main
// window's mode stays at system.
TEST(StartupTheme, DarkInASessionWindowNoHandlerInTheMainOne)
{
    AppHarness app;
    auto& session = app.start({"multi_window", "2", R"({"type":2})"});
    auto& main = app.start({});
    app.runUntilIdle();
    app.core.postText("file transfer", R"({"name":"theme","dark":"dark"})");
    app.core.postText("main", R"({"name":"theme","dark":"dark"})");
    app.runUntilIdle();
    EXPECT_EQ(MyTheme::currentMode(session).get(), ThemeMode::dark);
    EXPECT_EQ(MyTheme::currentMode(main).get(), ThemeMode::system);

    // A missing field and an unknown value differ: without "dark" the mode stays as it was, while
    // "sepia" falls back to system.
    app.core.postText("file transfer", R"({"name":"theme"})");
    app.runUntilIdle();
    EXPECT_EQ(MyTheme::currentMode(session).get(), ThemeMode::dark) << "no field: ignored";
    app.core.postText("file transfer", R"({"name":"theme","dark":"sepia"})");
    app.runUntilIdle();
    EXPECT_EQ(MyTheme::currentMode(session).get(), ThemeMode::system);
}

// Only the left Shift key drives the peer tab model's shift state.
TEST(StartupKeys, LeftShiftOnly)
{
    AppHarness app;
    auto& main = app.start({});
    app.runUntilIdle();
    auto& model = main.registry().find<FFI>()->peerTabModel;
    auto* target = main.window()->findChild<QWidget*>("homePage");
    ASSERT_NE(target, nullptr);
    // Qt::Key_Shift is the same for both sides, so the native key value passed as the fifth
    // argument is what tells them apart. sendEvent delivers at once, so the model can be read
    // straight after.
    auto send = [&](QEvent::Type type, quint32 keysym) {
        QKeyEvent event(type, Qt::Key_Shift, Qt::NoModifier, 0, keysym, 0);
        QApplication::sendEvent(target, &event);
    };
    struct Case
    {
        const char* name;
        QEvent::Type type;
        quint32 keysym;
        bool want;
    };
    // The rows run in order on one model and each builds on the one before: the right key's
    // release must leave the true set by the left key's press, and its press must leave the false.
    const Case cases[] = {
        {"left down", QEvent::KeyPress, 0xFFE1, true},  {"right up is ignored", QEvent::KeyRelease, 0xFFE2, true},
        {"left up", QEvent::KeyRelease, 0xFFE1, false}, {"right down is ignored", QEvent::KeyPress, 0xFFE2, false},
        {"another key", QEvent::KeyPress, 0x61, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        send(c.type, c.keysym);
        EXPECT_EQ(model.shiftDown(), c.want);
    }
}

// Ending one window must neither end the other nor leave its entry in the multi-window facility.
TEST(StartupWindows, TwoWindowsShareTheProcessAndEndAlone)
{
    AppHarness app;
    app.start({});
    app.runUntilIdle();
    // A camera window, ended on its own (its tab frame decides what a close does).
    const int id = app.host.multi.createWindow(R"({"type":3})");
    // The main window holds id 0, so the first window created gets 1.
    EXPECT_EQ(id, 1);
    app.runUntilIdle();
    ASSERT_EQ(app.process.instanceCount(), 2u);
    EXPECT_EQ(app.process.instances().back()->desktopType, DesktopType::viewCamera);
    // The newest instance is at the back, here the camera window. After it has gone, the same
    // expression further down means the main window.
    app.process.instances().back()->end();
    app.runUntilIdle();
    EXPECT_EQ(app.process.instanceCount(), 1u) << "the main window keeps running";
    EXPECT_EQ(app.host.multi.windows.count(1), 0u) << "the ended window left the facility";
    app.process.instances().back()->end();
    app.runUntilIdle();
    EXPECT_EQ(app.host.multi.windows.count(0), 0u) << "so did the main window, as window 0";
}

} // namespace
} // namespace ui

namespace ui {
namespace {

// A call to a window with a handler gives that handler's reply; a call to an id that does not
// exist completes with null instead of hanging or failing.
TEST(StartupWindows, CallsBetweenWindowsAnswerOrNull)
{
    AppHarness app;
    auto& main = app.start({});
    app.runUntilIdle();
    // Indexing creates the entry for window 4, which has no instance behind it. Its handler echoes
    // what it got, so the answer shows method, argument and sender as they arrived.
    app.host.multi.windows[4].handler = [](const std::string& method, const host::Json& arg, int from,
                                           host::Reply reply) {
        reply(host::Json{{"method", method}, {"arg", arg}, {"from", from}});
    };
    std::vector<nlohmann::ordered_json> answers;
    // The instance and the list are passed as parameters, not captured: the lambda object is gone
    // at the end of this statement, while the coroutine keeps its own parameters until it
    // finishes.
    main.spawn([](UiInstance& i, std::vector<nlohmann::ordered_json>& out) -> Task<void> {
        auto answered = co_await awaitReply(i.scheduler(), callWindow(i, 4, "get_remote_list", "x"));
        out.push_back(answered.value());
        auto none = co_await awaitReply(i.scheduler(), callWindow(i, 9, "rebuild", nullptr));
        out.push_back(none.value());
    }(main, answers));
    app.runUntilIdle();
    // Both answers must be there before they are indexed; a call that never completed would leave
    // the list short.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], (nlohmann::ordered_json{{"method", "get_remote_list"}, {"arg", "x"}, {"from", 0}}));
    EXPECT_TRUE(answers[1].is_null()) << "no such window: null";
}

} // namespace
} // namespace ui

namespace ui {
namespace {

// A close asked of the facility for id 0 has to reach the main window's own control, and must not
// be delivered twice on the way.
TEST(WindowEvents, ClosingWindowZeroThroughTheFacilityReachesItsControlOnce)
{
    AppHarness app;
    app.start({});
    app.runUntilIdle();
    int closes = 0;
    auto listening =
        app.host.multi.addEventListener(0, [&](host::WindowEvent e) { closes += e == host::WindowEvent::Close; });
    // Compared as a difference, since the log may already hold hides from the start-up.
    const auto hidesBefore = app.host.logOf("main: hide").size();
    app.host.multi.close(0);
    // The listener has been called by the time close returns, before anything is pumped.
    EXPECT_EQ(closes, 1);
    app.runUntilIdle();
    // The main window's frame heard it through the control, once: it hid the window.
    EXPECT_EQ(app.host.logOf("main: hide").size(), hidesBefore + 1) << ::testing::PrintToString(app.host.log);
}

} // namespace
} // namespace ui
