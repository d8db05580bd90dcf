#include "desktop_home_state.h"

#include <account_models.h>
#include <app_harness.h>
#include <control.h>
#include <ffi.h>
#include <log_capture.h>
#include <platform_ffi.h>
#include <startup_trace.h>
#include <state_global.h>
#include <window_manager.h>

#include <gtest/gtest.h>

#include <map>

namespace ui {
namespace {

using Json = nlohmann::ordered_json;

// The main window's instance with its global root, and a home state whose hooks count.
struct Home : testing::InstanceFixture
{
    // Asks for the main window's control at the end, because the sizing tests change the bounds of
    // the host's last control before they call start().
    Home()
    {
        init();
        global = FFI::create(*instance);
        instance->registry().put<FFI>("", global, true);
        (void)instance->mainWindowControl();
    }

    // Answers that start-up itself reads, such as isIncomingOnly, must be set on the core before
    // this call.
    DesktopHomeState& start()
    {
        HomePageHooks hooks;
        hooks.loadRecentPeers = [this]() -> Task<void> {
            ++counts["loadRecentPeers"];
            co_return;
        };
        hooks.queryOnlines = [this]() -> Task<void> {
            ++counts["queryOnlines"];
            co_return;
        };
        hooks.applyOnline = [this](const std::map<std::string, bool>& onlines) {
            ++counts["applyOnline"];
            // Keeps a copy of the map, so tests can compare what the view was given with the
            // state's own onlineStates().
            applied = onlines;
        };
        hooks.updateWindowSize = [this] { ++counts["updateWindowSize"]; };
        hooks.rebuild = [this] { ++counts["rebuild"]; };
        // Reads the fixture's flag at each call, so a test can unmount the page at any moment.
        hooks.isMounted = [this] { return mounted; };
        state = std::make_unique<DesktopHomeState>(*instance, std::move(hooks));
        // Has to follow the construction, because the constructor assigns its own default; the
        // first periodic run comes a scheduler turn later and so already uses the counter.
        state->pullDevices = [this] { ++counts["pullDevices"]; };
        return *state;
    }

    // The window shows and its first frame passes.
    void showWindow()
    {
        instance->window()->show();
        scheduler->runPending();
    }

    std::shared_ptr<FFI> global;
    std::map<std::string, int> counts;
    std::map<std::string, bool> applied;
    bool mounted = true;
    // Declared last so that it is destroyed first, while the counters and flags its hooks refer to
    // still exist.
    std::unique_ptr<DesktopHomeState> state;
};

TEST(HomeStartup, TheElevenStepsInOrder)
{
    Home h;
    // Drops steps recorded while the fixture was set up, so the comparison sees only those of the
    // home state.
    startupTrace(*h.instance).steps.clear();
    h.start();
    EXPECT_EQ(startupTrace(*h.instance).steps,
              (std::vector<std::string>{"home: keepAlive", "home: onlines handler", "home: startStoppedService",
                                        "home: loadRecentPeers", "home: periodic", "home: stop-service",
                                        "home: active-window callback", "home: method handler", "home: links",
                                        "home: window size"}));
    // What each step left behind.
    EXPECT_EQ(h.counts["loadRecentPeers"], 1) << "at start, before the periodic task's first run";
    // Compares pointers: the registry must hold the state's own object, not a copy with the same
    // value.
    EXPECT_EQ(h.instance->registry().find<Rx<bool>>("stop-service"), h.state->serviceStopped);
    EXPECT_EQ(tarnwickWinManager(*h.instance).windowActiveCallbacks.size(), 1u);
    EXPECT_EQ(h.host.multi.windows[0].kind, "Main");
    EXPECT_TRUE(h.host.multi.windows[0].handler);
    EXPECT_EQ(h.host.links.subscriptions, 1);
    EXPECT_EQ(h.core.callCount("mainGetMyId"), 0u) << "the periodic task's first run comes on the next turn";
    h.scheduler->runPending();
    EXPECT_EQ(h.core.callCount("mainGetMyId"), 1u);
    // One load comes from start-up and one from run 0, since 0 is a multiple of 5.
    EXPECT_EQ(h.counts["loadRecentPeers"], 2);
}

// The first case lets the service start, and each other case changes one condition that prevents
// it. A start shows as an option write that clears "stop-service".
TEST(HomeStartup, TheStoppedServiceStartsOnlyOnAnUninstalledCopyThatIsNotOutgoingOnly)
{
    struct Case
    {
        bool outgoingOnly, installed, stopService, started;
    };
    for (const auto& c : std::vector<Case>{{false, false, true, true},
                                           {true, false, true, false},
                                           {false, true, true, false},
                                           {false, false, false, false}}) {
        Home h;
        h.core.answer("isOutgoingOnly", c.outgoingOnly);
        h.core.answer("mainIsInstalled", c.installed);
        h.core.setOption("main", "stop-service", c.stopService ? "Y" : "");
        h.start();
        h.scheduler->runPending();
        EXPECT_EQ(h.core.callCount("mainSetOption") > 0, c.started) << c.outgoingOnly << c.installed << c.stopService;
        // The option stays "Y" only where it was set and no start followed: the first case expects
        // it cleared, the two middle ones expect it kept, and the last never had it.
        EXPECT_EQ(h.core.option("main", "stop-service").value_or("") == "Y", c.stopService && !c.started);
    }
}

// The first case is too narrow and the third too low, and each is resized in both directions; the
// second meets both minimums and only gets the minimum size.
TEST(HomeStartup, WindowSizeAfterTheFirstFrame)
{
    struct Case
    {
        double width, height;
        std::vector<std::string> calls;
    };
    for (const auto& c : std::vector<Case>{
             {1000, 900, {"main: setMinimumSize 1200x760", "main: setSize 1280x820", "main: center"}},
             {1300, 800, {"main: setMinimumSize 1200x760"}},
             {1300, 700, {"main: setMinimumSize 1200x760", "main: setSize 1280x820", "main: center"}},
         }) {
        Home h;
        // Set before start(), though the state reads the bounds only after the first frame.
        h.host.controls.back()->boundsValue = {0, 0, c.width, c.height};
        h.start();
        // Runs the pending work with the window still hidden, to show that sizing waits for the
        // first frame and not merely for the next turn.
        h.scheduler->runPending();
        EXPECT_TRUE(h.host.logOf("main: setMinimumSize").empty()) << "not before the window shows";
        h.showWindow();
        std::vector<std::string> sizing;
        // The log may hold other calls on the main window, so only the three sizing calls are
        // kept, in their order.
        for (const auto& line : h.host.logOf("main: ")) {
            if (line.find("setMinimumSize") != std::string::npos || line.find("setSize") != std::string::npos ||
                line.find("center") != std::string::npos) {
                sizing.push_back(line);
            }
        }
        EXPECT_EQ(sizing, c.calls) << c.width << "x" << c.height;
    }
}

TEST(HomeStartup, IncomingOnlySizesThePageAndStopsThere)
{
    Home h;
    h.core.answer("isIncomingOnly", true);
    // Narrower than the minimum, so the ordinary sizing would have resized it; the empty logs
    // below prove that path was not taken.
    h.host.controls.back()->boundsValue = {0, 0, 1000, 900};
    h.start();
    EXPECT_EQ(startupTrace(*h.instance).steps.back(), "home: incoming-only sizing");
    h.scheduler->runPending();
    EXPECT_EQ(h.counts["updateWindowSize"], 0);
    h.showWindow();
    EXPECT_EQ(h.counts["updateWindowSize"], 1);
    EXPECT_TRUE(h.host.logOf("main: setMinimumSize").empty());
    EXPECT_TRUE(h.host.logOf("main: setSize").empty());
}

TEST(HomeStartup, OutgoingOnlyDoesNotSize)
{
    Home h;
    h.core.answer("isOutgoingOnly", true);
    // Again below the minimum width, so a missing resize can only come from the outgoing-only
    // check.
    h.host.controls.back()->boundsValue = {0, 0, 1000, 900};
    h.start();
    h.showWindow();
    EXPECT_TRUE(h.host.logOf("main: setMinimumSize").empty());
    EXPECT_EQ(h.counts["updateWindowSize"], 0);
}

TEST(HomePeriodicTask, RefreshesOnTheirCycles)
{
    Home h;
    // Signed in before run 0, because that run already checks the login before pulling devices.
    h.global->userModel.userName.set("bob");
    h.start();
    // Removes the load made by start-up, so the figures below count periodic runs alone.
    h.counts["loadRecentPeers"] = 0;
    h.scheduler->runPending();
    EXPECT_EQ(h.counts["loadRecentPeers"], 1);
    EXPECT_EQ(h.counts["queryOnlines"], 1);
    EXPECT_EQ(h.counts["pullDevices"], 1) << "the first run does all three";
    EXPECT_EQ(h.state->tickCount(), 1);
    // Adds runs 1 to 29. Recent peers load at 5, 10, 15, 20 and 25, which makes 6 with run 0; the
    // next run is number 30.
    h.scheduler->advance(29 * 1000);
    EXPECT_EQ(h.state->tickCount(), 30);
    EXPECT_EQ(h.counts["loadRecentPeers"], 6) << "runs 0, 5, …, 25";
    EXPECT_EQ(h.counts["queryOnlines"], 2) << "runs 0 and 15";
    EXPECT_EQ(h.counts["pullDevices"], 1);
    h.scheduler->advance(1000);
    EXPECT_EQ(h.counts["loadRecentPeers"], 7);
    EXPECT_EQ(h.counts["queryOnlines"], 3);
    EXPECT_EQ(h.counts["pullDevices"], 2) << "run 30";
}

TEST(HomePeriodicTask, SignedOutNoDevicePullUntilTheNextMultipleOfThirtyAfterSigningIn)
{
    Home h;
    h.start();
    h.scheduler->runPending();
    // Runs 1 to 35 pass while signed out, run 30 among them, so its device pull is lost.
    h.scheduler->advance(35 * 1000);
    EXPECT_EQ(h.counts["pullDevices"], 0);
    h.global->userModel.userName.set("bob");
    // Runs 36 to 59 follow the sign-in, and none of them is a multiple of 30.
    h.scheduler->advance(24 * 1000);
    EXPECT_EQ(h.state->tickCount(), 60) << "runs 0 to 59";
    EXPECT_EQ(h.counts["pullDevices"], 0);
    h.scheduler->advance(1000);
    EXPECT_EQ(h.counts["pullDevices"], 1) << "run 60";
}

TEST(HomePeriodicTask, ErrorTextAndStoppedServiceRebuildOnChange)
{
    Home h;
    h.start();
    h.scheduler->runPending();
    EXPECT_EQ(h.counts["rebuild"], 0) << "nothing changed";
    // Both values change before the same run, and each change causes its own rebuild, hence 2
    // below.
    h.core.answer("mainGetError", "Connection refused");
    h.core.setOption("main", "stop-service", "Y");
    h.scheduler->advance(1000);
    EXPECT_EQ(h.state->lastErrorText, "Connection refused");
    EXPECT_TRUE(h.state->serviceStopped->get());
    EXPECT_EQ(h.counts["rebuild"], 2);
    h.scheduler->advance(1000);
    EXPECT_EQ(h.counts["rebuild"], 2) << "the same values again";
    h.core.setOption("main", "stop-service", "");
    // Clearing the option is a change as well, so it adds the third rebuild, while the error text
    // stays the same and adds none.
    h.scheduler->advance(1000);
    EXPECT_FALSE(h.state->serviceStopped->get());
    EXPECT_EQ(h.counts["rebuild"], 3);
}

TEST(HomePeriodicTask, ConnectStatus)
{
    // A text that decodes replaces both values, with an absent or null count giving 0 and an
    // absent status number counting as ready. A text that fails leaves 7 and true; the last case
    // has a valid status number, yet its text count makes the whole text fail.
    struct Case
    {
        std::string status;
        int count;
        bool notReady;
    };
    // Each run starts from a count of 7 and a not-ready flag that is set.
    for (const auto& c : std::vector<Case>{
             {R"({"status_num":-1})", 0, true},
             {R"({"status_num":1,"video_conn_count":2})", 2, false},
             {R"({})", 0, false},
             {R"({"video_conn_count":null})", 0, false},
             {"not json", 7, true},
             {R"({"status_num":"1"})", 7, true},
             {R"({"status_num":0,"video_conn_count":"2"})", 7, true},
         }) {
        Home h;
        h.core.answer("mainGetConnectStatus", c.status);
        h.start();
        // Must come before runPending, because run 0 is the one that reads the status.
        h.state->serviceNotReady = true;
        stateGlobal(*h.instance).videoConnectionCount.set(7);
        h.scheduler->runPending();
        EXPECT_EQ(stateGlobal(*h.instance).videoConnectionCount.get(), c.count) << c.status;
        EXPECT_EQ(h.state->serviceNotReady, c.notReady) << c.status;
    }
}

TEST(HomePeriodicTask, NotReadyIsStoredOnlyWhileMounted)
{
    Home h;
    h.core.answer("mainGetConnectStatus", R"({"status_num":-1})");
    // The status says not ready and differs from the stored false, so being unmounted is all that
    // keeps the flag and the rebuild back.
    h.mounted = false;
    h.start();
    h.scheduler->runPending();
    EXPECT_FALSE(h.state->serviceNotReady);
    EXPECT_EQ(h.counts["rebuild"], 0);
}

TEST(HomePeriodicTask, AFailingStatusStepStillRunsThePermissionChecks)
{
    Home h;
    // The status call itself fails here, where the ConnectStatus test has it succeed with text
    // that cannot be decoded.
    h.core.fail("mainGetConnectStatus", "no service");
    h.core.answer("mainIsCanScreenRecording", true);
    h.core.answer("mainIsCanInputMonitoring", true);
    // The demo grants every permission; this one is still missing here.
    h.core.answer("mainIsProcessTrusted", false);
    h.start();
    h.state->screenRecordingRequested = true;
    h.state->accessibilityRequested = true;
    h.state->inputMonitoringRequested = true;
    h.scheduler->runPending();
    EXPECT_FALSE(h.state->screenRecordingRequested);
    EXPECT_TRUE(h.state->accessibilityRequested) << "not trusted yet";
    EXPECT_FALSE(h.state->inputMonitoringRequested);
    // One rebuild for each of the two permissions granted; the one still missing keeps its flag
    // and causes none.
    EXPECT_EQ(h.counts["rebuild"], 2);
    const auto calls = h.core.calls();
    const auto asked = std::find(calls.begin(), calls.end(), "mainIsCanScreenRecording(false)");
    EXPECT_NE(asked, calls.end()) << "asked without a prompt";
}

TEST(HomePeriodicTask, ASlowErrorReadDoesNotDelayTheNextRun)
{
    Home h;
    // No reply ever comes, so each run stays suspended at its error read.
    h.core.never("mainGetError");
    h.start();
    h.scheduler->runPending();
    h.scheduler->advance(2000);
    EXPECT_EQ(h.core.callCount("mainGetMyId"), 3u);
    // Runs 0, 1 and 2 all counted, because the tick is raised before the error read.
    EXPECT_EQ(h.state->tickCount(), 3);
    EXPECT_EQ(h.core.callCount("mainGetConnectStatus"), 0u) << "each run waits on its own error read";
}

// The events go through the core's event port rather than straight to onOnlines, so the
// registration made at start-up is tested too. The cases cover an empty piece, an id in both
// lists, and a missing "onlines" field with a trailing comma.
TEST(HomeOnlines, OnlineAndOfflineIds)
{
    struct Case
    {
        Json event;
        std::map<std::string, bool> onlines;
    };
    for (const auto& c : std::vector<Case>{
             {{{"onlines", "a,,b"}, {"offlines", ""}}, {{"a", true}, {"b", true}}},
             {{{"onlines", "a,c"}, {"offlines", "c"}}, {{"a", true}, {"c", false}}},
             {{{"offlines", "d,"}}, {{"d", false}}},
         }) {
        // A new state for each case, because the online map keeps ids from earlier events.
        Home h;
        h.start();
        auto event = c.event;
        // The name is what leads the event to the handler registered for it.
        event["name"] = "callback_query_onlines";
        h.core.postText("main", event.dump());
        h.scheduler->runPending();
        EXPECT_EQ(h.state->onlineStates(), c.onlines) << c.event.dump();
        EXPECT_EQ(h.applied, c.onlines);
        EXPECT_EQ(h.counts["applyOnline"], 1);
        // Run 0 happens in the same runPending but changes nothing, so the single rebuild belongs
        // to the event.
        EXPECT_EQ(h.counts["rebuild"], 1);
    }
}

TEST(HomeOnlines, NoRebuildOnceUnmounted)
{
    Home h;
    h.start();
    h.mounted = false;
    h.core.postText("main", R"({"name":"callback_query_onlines","onlines":"a","offlines":""})");
    h.scheduler->runPending();
    // The online states still reach the hook; being unmounted holds back only the rebuild.
    EXPECT_EQ(h.counts["applyOnline"], 1);
    EXPECT_EQ(h.counts["rebuild"], 0);
}

TEST(HomeDispose, NothingRunsOrAnswersAfterTheTearDown)
{
    Home h;
    testing::LogCapture logs;
    h.start();
    h.scheduler->runPending();
    const auto reads = h.core.callCount("mainGetMyId");
    // A QPointer turns null when its object is destroyed, so it can show that dispose deleted the
    // field and did not just let go of it.
    QPointer<QLineEdit> field = h.state->connectField.get();
    h.state->dispose();
    EXPECT_TRUE(h.state->disposed());
    EXPECT_TRUE(field.isNull()) << "the connect field went";
    EXPECT_FALSE(h.instance->registry().isRegistered<Rx<bool>>("stop-service"));
    EXPECT_FALSE(h.host.multi.windows[0].handler) << "window 0 answers nothing now";
    // Long enough for five more runs if the timer were still going.
    h.scheduler->advance(5000);
    EXPECT_EQ(h.core.callCount("mainGetMyId"), reads) << "no run after it";
    h.core.postText("main", R"({"name":"callback_query_onlines","onlines":"a","offlines":""})");
    h.host.links.deliver("varno://connection/new/123456789");
    h.scheduler->runPending();
    EXPECT_EQ(h.counts["applyOnline"], 0);
    EXPECT_EQ(logs.countPrefix("A uri was received"), 0u) << "the link subscription ended";
    // Destroys a state that is already disposed, which takes the early return in dispose.
    h.state.reset();
}

TEST(HomeDispose, ARunInFlightStopsAtItsNextStep)
{
    Home h;
    const auto symbol = standin_core::symbolOf("mainGetError");
    // Set before start(), so the error read of run 0 is the one held back.
    standin_core::setReplyMode(symbol, standin_core::ReplyMode::Manual);
    h.start();
    h.scheduler->runPending();
    const auto held = standin_core::heldPorts(symbol);
    ASSERT_EQ(held.size(), 1u);
    // The stop-service option is what a run reads after the error text, so a rise above this count
    // would mean the run went on.
    const auto optionReads = h.core.callCount("mainGetOption");
    h.state->dispose();
    // The reply resumes the run after the tear-down, and the alive test right after the wait ends
    // it before the text is stored.
    standin_core::postValue(held[0], standin_core::CoreValue::text("late error"));
    h.scheduler->runUntilIdle();
    EXPECT_EQ(h.state->lastErrorText, "") << "the run found the state gone";
    EXPECT_EQ(h.counts["rebuild"], 0);
    EXPECT_EQ(h.core.callCount("mainGetOption"), optionReads) << "and asked nothing more";
}

} // namespace
} // namespace ui
