#include "window_position.h"

#include <app_harness.h>
#include <control.h>
#include <log_capture.h>
#include <platform_ffi.h>
#include <state_global.h>

#include <gtest/gtest.h>

#include <QWidget>

namespace ui {
namespace {

using testing::InstanceFixture;

// Both rectangles are the same, so nothing is taken off the screen's edges and the overlap limits
// can be worked out from its plain size.
host::Screen screen(double x, double y, double w, double h)
{
    return host::Screen{host::Rect{x, y, w, h}, host::Rect{x, y, w, h}, 1};
}

// The flags default to false, not to null, so the text equals what a save writes for an ordinary
// window. Going through toString() keeps stored and expected text in one format.
std::string frameText(std::optional<double> w, std::optional<double> h, std::optional<double> x,
                      std::optional<double> y, bool maximized = false, bool fullscreen = false)
{
    return LastWindowPosition{w, h, x, y, maximized, fullscreen}.toString();
}

// A main window bound to the stand-in core, with session windows it can frame.
struct Windows : InstanceFixture
{
    // The one-way answers are given before init(), so they are in place when the instance starts.
    // A single 1920 x 1080 screen at the origin is the default; a test that needs others replaces
    // the list.
    explicit Windows(bool incoming = false, bool outgoing = false)
    {
        core.answer("isIncomingOnly", incoming);
        core.answer("isOutgoingOnly", outgoing);
        init();
        host.screenList.list = {screen(0, 0, 1920, 1080)};
    }

    // The host gets a raw pointer and `widgets` keeps the ownership. The window is marked as shown
    // because a hidden session window's moves save nothing.
    void addWindow(int id)
    {
        widgets.push_back(std::make_unique<QWidget>());
        host.multi.attach(id, widgets.back().get());
        host.multi.windows[id].hidden = false;
    }

    // Runs what is ready now without moving the clock, so a debounced save or a delayed maximize
    // is still waiting when this returns.
    void run(Task<void> task)
    {
        instance->spawn(std::move(task));
        scheduler->runPending();
    }

    // Owns the widgets whose raw pointers the host holds. As a member of the derived struct it is
    // destroyed before the fixture base.
    std::vector<std::unique_ptr<QWidget>> widgets;
};

TEST(WindowPosition, RecordTextAndLoading)
{
    testing::LogCapture logs;
    const LastWindowPosition full{1280, 720, 100, 50.5, true, false};
    // Whole numbers are written with a decimal, 1280 as 1280.0, and the keys come in a fixed
    // order, since the tests compare stored records as text.
    EXPECT_EQ(full.toString(),
              R"({"width":1280.0,"height":720.0,"offsetWidth":100.0,"offsetHeight":50.5,"isMaximized":true,)"
              R"("isFullscreen":false})");
    // An absent value is written as null and its key is kept.
    EXPECT_EQ(LastWindowPosition{}.toString(),
              R"({"width":null,"height":null,"offsetWidth":null,"offsetHeight":null,"isMaximized":null,)"
              R"("isFullscreen":null})");
    EXPECT_EQ(LastWindowPosition::loadFromString(full.toString()), full);
    EXPECT_EQ(LastWindowPosition::loadFromString(R"({"width":3,"isMaximized":null})"),
              (LastWindowPosition{3, {}, {}, {}, {}, {}}))
        << "integers and missing keys are read";
    // A flag that is false and a flag that is absent make different records.
    EXPECT_NE(full, (LastWindowPosition{1280, 720, 100, 50.5, true, std::nullopt}));
    // One value of the wrong type rejects the whole record, not just its field. "[1]" and "7" are
    // valid JSON but not objects, so they give none too.
    for (const char* bad : {"not json", "[1]", R"({"width":"1"})", R"({"isFullscreen":1})", "7"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(LastWindowPosition::loadFromString(bad), std::nullopt);
    }
    EXPECT_EQ(LastWindowPosition::loadFromString(""), std::nullopt);
    // The failure is logged with the offending text in quotes, once per attempt.
    EXPECT_EQ(logs.countPrefix("Failed to load LastWindowPosition \"[1]\" "), 1u);
}

// Each save restarts the debounce. The moves come at 0, 400 and 800 ms and the loop leaves the
// clock at 1200; 599 more gives 1799, still silent, and the last millisecond reaches 1800, which
// is 800 + 1000.
TEST(WindowPosition, ThreeMovesWithinASecondStoreOnceASecondAfterTheLast)
{
    Windows w;
    testing::LogCapture logs;
    // Asking for the control comes first, so that the host's last control is the main window's
    // fake.
    auto& control = w.instance->mainWindowControl();
    auto* fake = w.host.controls.back();
    for (double x : {10.0, 20.0, 30.0}) {
        fake->boundsValue = host::Rect{x, 40, 1000, 600};
        w.run(saveWindowPosition(*w.instance, WindowType::Main));
        w.scheduler->advance(400);
    }
    EXPECT_EQ(w.core.callCount("setLocalUiOption"), 0u);
    w.scheduler->advance(599);
    EXPECT_EQ(w.core.callCount("setLocalUiOption"), 0u);
    w.scheduler->advance(1);
    w.scheduler->runPending();
    EXPECT_EQ(w.core.callCount("setLocalUiOption"), 1u);
    // Only the last of the three frames is stored, the one at x 30.
    EXPECT_EQ(w.core.option("local_ui", "wm_Main"), frameText(1000, 600, 30, 40));
    EXPECT_EQ(logs.count("Saving frame: null: 1000.0/600.0, offset:30.0/40.0, isMaximized:false, isFullscreen:false"),
              1u);
    (void)control;

    // The same frame again: nothing waits, nothing is stored.
    w.run(saveWindowPosition(*w.instance, WindowType::Main));
    w.scheduler->advance(2000);
    EXPECT_EQ(w.core.callCount("setLocalUiOption"), 1u);
}

// The first save waits with x 5, then the flush stores x 7 at once. If the waiting save survived,
// a second store would show up once the debounce had passed.
TEST(WindowPosition, FlushStoresAtOnceAndCancelsTheWaitingSave)
{
    Windows w;
    w.addWindow(3);
    w.host.multi.windows[3].frame = host::Rect{5, 6, 700, 500};
    w.run(saveWindowPosition(*w.instance, WindowType::FileTransfer, 3));
    w.host.multi.windows[3].frame = host::Rect{7, 6, 700, 500};
    w.run(saveWindowPosition(*w.instance, WindowType::FileTransfer, 3, true));
    w.scheduler->runPending();
    EXPECT_EQ(w.core.callCount("setLocalUiOption"), 1u);
    EXPECT_EQ(w.core.option("local_ui", "wm_FileTransfer"), frameText(700, 500, 7, 6));
    // Twice the debounce, so a save left waiting would have fired by now.
    w.scheduler->advance(2000);
    EXPECT_EQ(w.core.callCount("setLocalUiOption"), 1u) << "the debounced save was cancelled";

    w.run(saveWindowPosition(*w.instance, WindowType::FileTransfer, 3, true));
    w.scheduler->runUntilIdle();
    EXPECT_EQ(w.core.callCount("setLocalUiOption"), 1u) << "unchanged and nothing waiting";
}

TEST(WindowPosition, MissingIdsAndHiddenWindowsSaveNothing)
{
    Windows w;
    testing::LogCapture logs;
    w.addWindow(2);
    // Makes the frame read fail, so the save with a valid id has nothing to store.
    w.host.multi.windows[2].unreadableFrame = true;
    w.run(saveWindowPosition(*w.instance, WindowType::Terminal));
    w.run(saveWindowPosition(*w.instance, WindowType::Terminal, 2, true));
    w.run(restoreWindowPosition(*w.instance, WindowType::Terminal));
    w.scheduler->runUntilIdle();
    EXPECT_EQ(w.core.callCount("setLocalUiOption"), 0u);
    // The two calls without an id each log this line: the save and also the restore, which uses
    // the same wording.
    EXPECT_EQ(logs.count("Error: windowId cannot be null when saving positions for sub window"), 2u);
    EXPECT_EQ(logs.count("Failed to get frame of window 2, it may be hidden"), 1u);
}

TEST(WindowPosition, AHiddenSessionWindowsMovesAskForNoFrame)
{
    Windows w;
    testing::LogCapture logs;
    w.addWindow(2);
    w.host.multi.windows[2].hidden = true;
    // Subscribes while the window is hidden. The same subscription must save later on, so the
    // hidden state has to be looked at on each event and not once here.
    saveFrameOnWindowEvents(*w.instance, WindowType::Terminal, 2);
    auto& events = testing::windowEvents(w.widgets.back().get());
    for (auto event : {host::WindowEvent::Moved, host::WindowEvent::Resized}) {
        events.deliver(event);
    }
    w.scheduler->advance(1000);
    // No failure line means the frame was not even asked for, as opposed to being asked for and
    // refused.
    EXPECT_EQ(logs.countPrefix("Failed to get frame of window 2"), 0u);
    EXPECT_EQ(w.core.callCount("setLocalUiOption"), 0u);
    w.host.multi.windows[2].hidden = false;
    events.deliver(host::WindowEvent::Moved);
    w.scheduler->advance(1000);
    EXPECT_EQ(w.core.callCount("setLocalUiOption"), 1u) << "shown, a move saves the frame";
}

// The offset is 30 per step. With the kind's record, window 2 and display 1 give 100 + 2 * 30 + 1
// * 30 = 190; with the peer's own record only the display counts, 100 + 30 = 130.
TEST(WindowPosition, RestoreCascadesKindRecordsByWindowAndDisplay)
{
    struct Case
    {
        const char* name;
        bool peerRecord;
        std::string frame;
    };
    const Case cases[] = {
        {"the kind's record: 30 per window id and per display", false, "mw 2: setFrame 190,190 800x600"},
        {"the peer's own record: the display only", true, "mw 2: setFrame 130,130 800x600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Windows w;
        w.addWindow(2);
        const auto text = frameText(800, 600, 100, 100);
        if (c.peerRecord) {
            // The kind's record sits at 500,500 here, so a restore that wrongly preferred it to
            // the peer's would show in the frame.
            w.core.setOption("local_ui", "wm_RemoteDesktop", frameText(800, 600, 500, 500));
            w.core.setOption("peer_ui,P", "wm_RemoteDesktop", text);
        } else {
            w.core.setOption("local_ui", "wm_RemoteDesktop", text);
        }
        w.run(restoreWindowPosition(*w.instance, WindowType::RemoteDesktop, 2, "P", 1));
        EXPECT_EQ(w.host.logOf("mw 2: setFrame"), std::vector<std::string>{c.frame});
    }
}

TEST(WindowPosition, RestoreSizesAndPositionsFallBack)
{
    struct Case
    {
        const char* name;
        std::vector<host::Screen> screens;
        std::optional<double> width, height, x, y;
        std::vector<std::string> log;
    };
    const std::vector<host::Screen> one = {screen(0, 0, 1920, 1080)};
    // Each side falls back on its own: 0 and 7000 (over the 6480 limit) become 1280 wide, 0.5
    // becomes 720 high. For position, 600 wide at x -591 leaves 9 px on the screen and is dropped,
    // while -590 leaves exactly 10 and stays. Without screens, x 3831 leaves 9 px of the 3840 area
    // and is dropped. A dropped position still sets the size, at 0,0, and then centres.
    const Case cases[] = {
        {"width 0", one, 0, 500, 10, 10, {"mw 4: setFrame 10,10 1280x500"}},
        {"width 7000", one, 7000, 500, 10, 10, {"mw 4: setFrame 10,10 1280x500"}},
        {"height 0.5", one, 600, 0.5, 10, 10, {"mw 4: setFrame 10,10 600x720"}},
        {"missing sizes", one, {}, {}, 10, 10, {"mw 4: setFrame 10,10 1280x720"}},
        {"9 px over the screen's left edge: centred",
         one,
         600,
         400,
         -591,
         10,
         {"mw 4: setFrame 0,0 600x400", "mw 4: center"}},
        {"10 px: kept", one, 600, 400, -590, 10, {"mw 4: setFrame -590,10 600x400"}},
        {"on the second screen",
         {screen(0, 0, 1920, 1080), screen(1920, 0, 1280, 1024)},
         600,
         400,
         2500,
         500,
         {"mw 4: setFrame 2500,500 600x400"}},
        {"no position", one, 600, 400, {}, 10, {"mw 4: setFrame 0,0 600x400", "mw 4: center"}},
        {"no screens: within the 3840 area", {}, 600, 400, 3000, 3000, {"mw 4: setFrame 3000,3000 600x400"}},
        {"no screens: beyond it", {}, 600, 400, 3831, 0, {"mw 4: setFrame 0,0 600x400", "mw 4: center"}},
        {"no screens: above the top", {}, 600, 400, 0, -1, {"mw 4: setFrame 0,0 600x400", "mw 4: center"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Windows w;
        w.host.screenList.list = c.screens;
        w.addWindow(4);
        w.core.setOption("local_ui", "wm_PortForward", frameText(c.width, c.height, c.x, c.y));
        // Window 4 restores to the saved 10,10 unchanged: this kind gets no offset for its id,
        // unlike remote desktop.
        w.run(restoreWindowPosition(*w.instance, WindowType::PortForward, 4));
        // The log is filtered by prefix, so frames are collected first and centre calls appended,
        // the order the expected lists use.
        auto log = w.host.logOf("mw 4: setFrame");
        for (const auto& line : w.host.logOf("mw 4: center")) {
            log.push_back(line);
        }
        EXPECT_EQ(log, c.log);
    }
}

// The normal frame is applied at once and the maximize only at 300 ms, so 299 ms must still show
// none.
TEST(WindowPosition, RestoreMaximizeAndFullScreenFollow300msLater)
{
    Windows w;
    w.addWindow(5);
    w.core.setOption("local_ui", "wm_FileTransfer", frameText(800, 600, 20, 20, true));
    w.run(restoreWindowPosition(*w.instance, WindowType::FileTransfer, 5));
    EXPECT_EQ(w.host.logOf("mw 5: setFrame"), std::vector<std::string>{"mw 5: setFrame 20,20 800x600"});
    w.scheduler->advance(299);
    EXPECT_TRUE(w.host.logOf("mw 5: setMaximized").empty());
    w.scheduler->advance(1);
    EXPECT_EQ(w.host.logOf("mw 5: setMaximized"), std::vector<std::string>{"mw 5: setMaximized true"});

    w.addWindow(6);
    w.core.setOption("local_ui", "wm_Terminal", frameText(800, 600, 20, 20, false, true));
    w.run(restoreWindowPosition(*w.instance, WindowType::Terminal, 6));
    w.scheduler->advance(300);
    EXPECT_TRUE(w.host.logOf("mw 6: setFrame").empty()) << "full screen skips the frame step";
    EXPECT_EQ(w.host.logOf("mw 6: invoke set_fullscreen"),
              std::vector<std::string>{"mw 6: invoke set_fullscreen \"true\" from 0"});
}

TEST(Monitors, ANewSessionsWindowFrame)
{
    struct Case
    {
        const char* name;
        int tabsBefore;
        std::optional<QRectF> screen;
        std::vector<std::string> frames;
        bool fullscreen;
    };
    // A given screen wins over the tab count: with one tab already there the window still moves,
    // to the screen's origin plus 30, 1920 + 30 = 1950 and 0 + 30 = 30. Without a screen, only a
    // window that had no tab is restored, at 100 + 60 + 30 = 190.
    const Case cases[] = {
        {"the first session restores the peer's frame", 0, std::nullopt, {"mw 2: setFrame 190,190 800x600"}, false},
        {"a second one keeps the frame", 1, std::nullopt, {}, false},
        {"a screen: onto it and full screen", 1, QRectF(1920, 0, 1920, 1080), {"mw 2: setFrame 1950,30 600x400"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Windows w;
        w.addWindow(2);
        stateGlobal(*w.instance).windowId = 2;
        w.core.setOption("local_ui", "wm_RemoteDesktop", frameText(800, 600, 100, 100));
        w.run(setNewConnectWindowFrame(*w.instance, 2, "P", c.tabsBefore, WindowType::RemoteDesktop, 1, c.screen));
        w.scheduler->advance(300);
        EXPECT_EQ(w.host.logOf("mw 2: setFrame"), c.frames);
        EXPECT_EQ(stateGlobal(*w.instance).fullscreen.get(), c.fullscreen);
    }
}

// A maximized window's current frame is not its normal one, so the kind's earlier record keeps its
// size and position and only its maximized flag changes. The peers shown in the window then get
// records based on it.
TEST(WindowPosition, MaximizedRemoteWindowGivesANewPeerTheKindsFrame)
{
    Windows w;
    w.addWindow(2);
    w.host.multi.windows[2].maximized = true;
    // The save asks the window itself which peers it shows; the answer is one string with the ids
    // separated by commas.
    w.host.multi.windows[2].handler = [](const std::string& method, const host::Json&, int, host::Reply reply) {
        if (method == "get_remote_list") {
            reply(host::Json("P1,P2"));
        }
    };
    w.core.setOption("local_ui", "wm_RemoteDesktop", frameText(900, 700, 40, 30));
    // P2 has a record of its own: it keeps its frame and takes the flags.
    w.core.setOption("peer_ui,P2", "wm_RemoteDesktop", frameText(500, {}, 5, 5));
    w.run(saveWindowPosition(*w.instance, WindowType::RemoteDesktop, 2, true));
    w.scheduler->runUntilIdle();
    auto peer = [&](const std::string& id) { return w.core.option("peer_ui," + id, "wm_RemoteDesktop").value_or(""); };
    EXPECT_EQ(w.core.option("local_ui", "wm_RemoteDesktop"), frameText(900, 700, 40, 30, true));
    EXPECT_EQ(peer("P1"), frameText(900, 700, 40, 30, true));
    // P2 keeps its width 500 and position 5,5. Its missing height is filled from the kind's 700,
    // and the flag becomes true.
    EXPECT_EQ(peer("P2"), frameText(500, 700, 5, 5, true));
}

TEST(WindowPosition, OneWayBuildsUseTheirKeysAndTheMainWindowNeverMaximizesIncomingOnly)
{
    struct Case
    {
        const char* name;
        bool incoming, outgoing;
        const char* key;
        std::vector<std::string> control;
    };
    // Either one-way flag changes the key and also drops the maximize, though the record asks for
    // it. With both flags set the incoming key is used.
    const Case cases[] = {
        {"ordinary", false, false, "wm_Main", {"main: setPosition 50,60", "main: maximize"}},
        {"incoming only", true, false, "wm_incoming_Main", {"main: setPosition 50,60"}},
        {"outgoing only", false, true, "wm_outgoing_Main", {"main: setPosition 50,60"}},
        {"both: incoming first", true, true, "wm_incoming_Main", {"main: setPosition 50,60"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Windows w(c.incoming, c.outgoing);
        auto& control = w.instance->mainWindowControl();
        w.host.controls.back()->boundsValue = host::Rect{50, 60, 700, 500};
        w.run(saveWindowPosition(*w.instance, WindowType::Main, std::nullopt, true));
        w.scheduler->runUntilIdle();
        ASSERT_TRUE(w.core.option("local_ui", c.key).has_value());
        // Replaces the record just saved with the same frame marked as maximized. The size equals
        // the current 700 x 500 bounds, and no setSize is expected.
        w.core.setOption("local_ui", c.key, frameText(700, 500, 50, 60, true));
        // Clears the calls made so far, so that only those of the restore are compared.
        w.host.log.clear();
        w.run(restoreWindowPosition(*w.instance, WindowType::Main));
        // No time has been advanced since the restore, so the main window's maximize is expected
        // at once, without a session window's 300 ms wait.
        EXPECT_EQ(w.host.logOf("main: "), c.control);
        (void)control;
    }
}

// An incoming-only main window takes the position but not the saved 300 x 400. An ordinary one is
// sized first, and since its record has y but no x, the half position counts as none and it is
// centred.
TEST(WindowPosition, MainWindowSizeThenPosition)
{
    Windows w(true, false);
    (void)w.instance->mainWindowControl();
    w.core.setOption("local_ui", "wm_incoming_Main", frameText(300, 400, 10, 20));
    w.run(restoreWindowPosition(*w.instance, WindowType::Main));
    EXPECT_EQ(w.host.logOf("main: "), std::vector<std::string>{"main: setPosition 10,20"})
        << "an incoming-only main window keeps its size";

    Windows plain;
    (void)plain.instance->mainWindowControl();
    plain.core.setOption("local_ui", "wm_Main", frameText(300, 400, {}, 20));
    plain.run(restoreWindowPosition(*plain.instance, WindowType::Main));
    EXPECT_EQ(plain.host.logOf("main: "), (std::vector<std::string>{"main: setSize 300x400", "main: center"}));
}

TEST(WindowPosition, TheEnvironmentSwitchTurnsRestoringOff)
{
    Windows w;
    w.addWindow(2);
    w.core.setOption("local_ui", "wm_FileTransfer", frameText(800, 600, 20, 20));
    // Answers "1" for the switch's name alone, so the test also pins which variable is asked for.
    // The stored record is a good one that would otherwise give a frame at 20,20.
    standin_core::setAnswerFunction("wire_main_get_env", [](const standin_core::RecordedCall& call) {
        const bool asked = !call.arguments.empty() && call.arguments[0].bytes == kDisableRestoreEnv;
        return standin_core::Answer::value(standin_core::CoreValue::text(asked ? "1" : ""));
    });
    w.run(restoreWindowPosition(*w.instance, WindowType::FileTransfer, 2));
    // Runs delayed steps as well, so neither a frame nor a centring may come late.
    w.scheduler->runUntilIdle();
    EXPECT_TRUE(w.host.logOf("mw 2: setFrame").empty());
    EXPECT_TRUE(w.host.logOf("mw 2: center").empty());
}

} // namespace
} // namespace ui
