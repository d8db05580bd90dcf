/*
 * Exercises MacSetPrivacyMode against simulated displays, event taps and time, checking gamma
 * tables, swallowed input and exact log lines. The fixture resets the simulated state before a
 * test and ends the mode after it, so taps or run loop sources left behind show up at teardown.
 * Display changes made through `displays::` are answered at once, while work the mode defers stays
 * in the manual queue until a test runs it. Ticks therefore happen when a test advances the clock
 * and drains the queue. The last test uses a threaded queue instead, because it looks for
 * deadlocks between threads.
 */
#include "mac_privacy_mode.h"

#include "displays.h"
#include "events.h"
#include "fake_clock.h"
#include "main_queue.h"
#include "sys_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace cg = platform::frameworks::cg;
namespace displays = platform::frameworks::cg::displays;
namespace events = platform::frameworks::cg::events;
namespace sys_log = platform::frameworks::sys_log;
namespace dispatch = platform::frameworks::dispatch;

namespace {

// Counts whole-line matches, so a message with any extra text does not count.
std::size_t count_line(const std::string& line)
{
    // A named copy gives both iterators below the same container, which two separate calls to
    // lines() might not.
    const auto lines = sys_log::lines();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

class PrivacyMode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // TurningOnAndOff also calls SetUp by hand between its cases, so these steps must stay
        // repeatable within one test. The clock and queue objects remain the same then; the
        // displays, events and log start over.
        qel_common::set_clock(clock_);
        dispatch::set_main_queue(queue_);
        displays::reset();
        events::reset();
        sys_log::clear();
    }
    void TearDown() override
    {
        // The mode ends before the queue is drained, so a block still due runs against an ended
        // mode. Queue and clock are detached after that, once nothing needs them.
        MacSetPrivacyMode(false);
        queue_->run_due();
        dispatch::set_main_queue(nullptr);
        qel_common::set_clock(nullptr);
        // Checked last, so that a test may finish with the mode still on and yet prove that its
        // tap and source are let go.
        EXPECT_EQ(events::live_taps(), 0u);
        EXPECT_EQ(events::live_run_loop_sources(), 0u);
    }

    // Advances the clock in steps of `step`, running what falls due; gives the blocks run.
    std::size_t run_for(std::chrono::milliseconds total,
                        std::chrono::milliseconds step = std::chrono::milliseconds{200})
    {
        // Blocks already due at the current time run before the clock moves, and they count in the
        // result. A total that is no multiple of the step overshoots: 500 ms in steps of 200
        // advances the clock by 600.
        std::size_t ran = queue_->run_due();
        for (auto passed = std::chrono::milliseconds{0}; passed < total; passed += step) {
            clock_->advance(step);
            ran += queue_->run_due();
            // A tick queues its successor, so a second chain started by mistake would show up here
            // as two pending blocks.
            EXPECT_LE(queue_->pending(), 1u) << "one chain of ticks";
        }
        return ran;
    }

    std::shared_ptr<qel_common::testing::FakeClock> clock_ = std::make_shared<qel_common::testing::FakeClock>();
    std::shared_ptr<dispatch::ManualMainQueue> queue_ = std::make_shared<dispatch::ManualMainQueue>();
};

// The two tables differ in length and in values, so a table restored to the wrong display cannot
// compare equal.
const displays::Table kFirst = displays::ramp(256);
const displays::Table kSecond = displays::ramp(1024, 0.7f);

TEST_F(PrivacyMode, TurningOnAndOff)
{
    // One way of turning the mode on: the displays present, the expected result and the complete
    // log, in order.
    struct Case
    {
        const char* name;
        std::function<void()> setup;
        bool on;
        std::vector<std::string> lines;
        // Read before the mode is turned off, so a ColorSync restore made at that point is not
        // counted here.
        std::size_t colorsync_restores_on;
    };
    const Case cases[] = {
        {"no display: on, the tap installed", [] {}, true, {}, 0},
        {"two displays blacked out",
         [] {
             displays::add_display(1, "UUID-1", 256, kFirst);
             displays::add_display(2, "UUID-2", 1024, displays::ramp(1024));
             // The current table now differs from the one the display was added with. The restore
             // must bring back the table in use when the mode went on, which is kSecond.
             displays::set_current_table(2, kSecond);
         },
         true,
         {},
         0},
        {"zero capacity fails and rolls back",
         [] {
             displays::add_display(1, "UUID-1", 256, kFirst);
             // The failing display comes second, so that the first is there to show whether the
             // rollback left it intact.
             displays::add_display(2, "UUID-2", 0, kSecond);
         },
         false,
         {"MacSetPrivacyMode: Display 2 (UUID: UUID-2) has zero gamma table capacity, not supported"},
         0},
        {"unreadable table fails and rolls back",
         [] {
             displays::add_display(1, "UUID-1", 256, kFirst);
             displays::add_display(2, "UUID-2", 1024, kSecond);
             displays::fail_reads(2, cg::kErrorFailure);
         },
         false,
         {"MacSetPrivacyMode: Failed to get gamma table for display 2 (UUID: UUID-2)"},
         0},
        {"second display without UUID",
         [] {
             displays::add_display(1, "UUID-1", 256, kFirst);
             displays::add_display(2, std::nullopt, 1024, kSecond);
         },
         false,
         {"MacSetPrivacyMode: Failed to get UUID for display 2, privacy mode requires all displays"},
         0},
        {"a UUID text too long for its buffer counts as none",
         [] { displays::add_display(1, std::string(128, 'U'), 256, kFirst); },
         false,
         {"MacSetPrivacyMode: Failed to get UUID for display 1, privacy mode requires all displays"},
         0},
        {"a failed blackout rolls back through ColorSync",
         [] {
             displays::add_display(1, "UUID-1", 256, kFirst);
             displays::add_display(2, "UUID-2", 1024, kSecond);
             // The failure stays set, so it hits the rollback as well as the blackout. Display 1
             // goes dark, display 2 does not (1/2 succeeded), then restoring display 2 fails too
             // and ColorSync is called once as the fallback.
             displays::fail_writes(2, cg::kErrorIllegalArgument);
         },
         false,
         {"MacSetPrivacyMode: Failed to blackout display (ID: 2, UUID: UUID-2, error: 1001)",
          "MacSetPrivacyMode: Failed to blackout all displays (1/2 succeeded)",
          "Failed to restore gamma for display (ID: 2, UUID: UUID-2, error: 1001)",
          "Some displays failed to restore gamma during cleanup, using CGDisplayRestoreColorSyncSettings as fallback"},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears displays, records and log from the previous case; without it the exact log
        // comparison below would see old lines.
        SetUp();
        c.setup();
        EXPECT_EQ(MacSetPrivacyMode(true), c.on);
        EXPECT_EQ(sys_log::lines(), c.lines);
        EXPECT_EQ(displays::colorsync_restores(), c.colorsync_restores_on);
        EXPECT_EQ(events::active_taps(), c.on ? 1u : 0u);
        EXPECT_EQ(displays::registered_callbacks(), c.on ? 1u : 0u);
        // The mode is all or nothing: either all online displays are black or none is.
        for (cg::DisplayId id : cg::online_displays()) {
            EXPECT_EQ(displays::blacked_out(id), c.on) << id;
        }
        // Every failing case adds display 1 with kFirst, so this lookup is valid for all of them.
        if (!c.on) {
            EXPECT_EQ(displays::current_table(1), kFirst) << "the first display rolled back exactly";
        }
        // For the failed cases this is a call while the mode is off, which must also give true.
        EXPECT_TRUE(MacSetPrivacyMode(false));
        // The case without displays is kept out because it has no writes, and back() on an empty
        // vector is undefined. The one case that gets in has displays 1 and 2.
        if (c.on && !cg::online_displays().empty()) {
            // Each display got back exactly the table it had, before ColorSync's last word.
            EXPECT_EQ(displays::table_writes(1).back(), kFirst);
            EXPECT_EQ(displays::table_writes(2).back(), kSecond);
        }
        EXPECT_EQ(events::active_taps(), 0u);
        EXPECT_EQ(displays::registered_callbacks(), 0u);
    }
}

TEST_F(PrivacyMode, OnTwiceTouchesNothingAndOffWhileOffIsTrue)
{
    EXPECT_TRUE(MacSetPrivacyMode(false));
    displays::add_display(1, "UUID-1", 256, kFirst);
    ASSERT_TRUE(MacSetPrivacyMode(true));
    ASSERT_TRUE(MacSetPrivacyMode(true));
    // The single write is the first blackout. A second pass would write again, and saving tables
    // at that point would record black as the table to restore.
    EXPECT_EQ(displays::table_writes(1).size(), 1u);
    EXPECT_EQ(events::taps_created(), 1u);
}

TEST_F(PrivacyMode, TapCreationFailureLeavesTheDisplaysAlone)
{
    displays::add_display(1, "UUID-1", 256, kFirst);
    events::fail_tap_creation(true);
    EXPECT_FALSE(MacSetPrivacyMode(true));
    EXPECT_EQ(sys_log::lines(),
              std::vector<std::string>{"MacSetPrivacyMode: Failed to create CGEventTap; input blocking not enabled."});
    // Not even a write that was later undone is allowed, so the tap has to be obtained before the
    // first display is darkened.
    EXPECT_TRUE(displays::table_writes(1).empty());
    EXPECT_EQ(displays::registered_callbacks(), 0u);
}

TEST_F(PrivacyMode, RestoreFailureAtOffReportsFalseAndStillEnds)
{
    displays::add_display(1, "UUID-1", 256, kFirst);
    ASSERT_TRUE(MacSetPrivacyMode(true));
    // Set after the blackout has succeeded, so that the restore is what fails.
    displays::fail_writes(1, cg::kErrorFailure);
    EXPECT_FALSE(MacSetPrivacyMode(false));
    EXPECT_EQ(displays::colorsync_restores(), 1u);
    EXPECT_EQ(displays::current_table(1), kFirst) << "ColorSync put the factory table back";
    displays::fail_writes(1, cg::kSuccess);
    // The false above reported the failed restore but did not keep the mode on, so this call has
    // nothing left to restore.
    EXPECT_TRUE(MacSetPrivacyMode(false)) << "the mode is off";
}

TEST_F(PrivacyMode, ReAddedDisplayGetsItsFirstTableBack)
{
    displays::add_display(1, "UUID-1", 256, kFirst);
    displays::add_display(2, "UUID-2", 1024, kSecond);
    ASSERT_TRUE(MacSetPrivacyMode(true));
    // The saved table must outlive the display, because the same UUID can return under another id.
    displays::remove_display(2);
    EXPECT_EQ(count_line("Display 2 removed during privacy mode"), 1u);
    // It comes back (as id 3) with another table; the first saved copy is kept.
    displays::add_display(3, "UUID-2", 1024, displays::ramp(1024, 0.3f));
    EXPECT_EQ(count_line("Display 3 added during privacy mode, applying blackout"), 1u);
    EXPECT_TRUE(displays::blacked_out(3));
    // Leaves a saved table whose display is gone. Turning off logs and skips it, and still reports
    // success.
    displays::remove_display(1);
    EXPECT_TRUE(MacSetPrivacyMode(false));
    // The restore loads the first copy; ColorSync then has the last word, as on the Mac.
    const auto writes = displays::table_writes(3);
    // The first write is the blackout applied when the display was added, the second the restore.
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1], kSecond);
    EXPECT_EQ(count_line("Display with UUID UUID-1 no longer online, skipping gamma restore"), 1u);
}

TEST_F(PrivacyMode, MonitorWatchesFiveSecondsFromTheLastChangeInOneChain)
{
    displays::add_display(1, "UUID-1", 256, kFirst);
    ASSERT_TRUE(MacSetPrivacyMode(true));
    displays::set_mode(1);
    EXPECT_EQ(count_line("Display 1 mode changed during privacy mode, reapplying blackout"), 1u);
    EXPECT_EQ(count_line("Starting blackout monitor: after display mode change"), 1u);
    // Ticks at t+200 ... t+5000: the one at t+5000 ends the watch.
    EXPECT_EQ(run_for(std::chrono::milliseconds{4800}), 24u);
    EXPECT_EQ(count_line("Blackout monitoring period ended"), 0u);
    // The 25th tick falls at 5000 ms. It logs the end and queues no successor, which leaves the
    // queue empty.
    EXPECT_EQ(run_for(std::chrono::milliseconds{200}), 1u);
    EXPECT_EQ(count_line("Blackout monitoring period ended"), 1u);
    EXPECT_EQ(queue_->pending(), 0u);

    // A second change at t+3000 moves the end to t+8000.
    sys_log::clear();
    displays::set_mode(1);
    run_for(std::chrono::milliseconds{3000});
    displays::set_mode(1);
    // The second change extends the running watch. Starting another one would leave two blocks
    // pending.
    EXPECT_EQ(queue_->pending(), 1u);
    // The system puts the gamma back between ticks; the tick at t+3200 has to notice this and
    // darken the display again.
    displays::system_restores_gamma(1);
    EXPECT_EQ(run_for(std::chrono::milliseconds{200}), 1u);
    EXPECT_EQ(count_line("Gamma was restored by system, reapplying blackout"), 1u);
    EXPECT_TRUE(displays::blacked_out(1));
    // From t+3200, 23 ticks reach t+7800, so the watch must still be alive. The next one, at
    // t+8000, is five seconds after the second change and ends it.
    EXPECT_EQ(run_for(std::chrono::milliseconds{4600}), 23u);
    EXPECT_EQ(count_line("Blackout monitoring period ended"), 0u);
    EXPECT_EQ(run_for(std::chrono::milliseconds{200}), 1u);
    EXPECT_EQ(count_line("Blackout monitoring period ended"), 1u);
}

TEST_F(PrivacyMode, TwoFailingAddedDisplaysQueueOneShutdown)
{
    displays::add_display(1, "UUID-1", 256, kFirst);
    ASSERT_TRUE(MacSetPrivacyMode(true));
    // Both additions fail for different reasons while the first shutdown is still waiting. Both
    // failures are logged, but the second must not queue another shutdown.
    displays::add_display(2, std::nullopt, 256, kSecond);
    displays::add_display(3, "UUID-3", 0, kSecond);
    EXPECT_EQ(count_line("Failed to get UUID for newly added display 2, exiting privacy mode"), 1u);
    EXPECT_EQ(count_line("DisplayReconfigurationCallback: Display 3 (UUID: UUID-3) has zero gamma table capacity, "
                         "exiting privacy mode"),
              1u);
    const auto lines = sys_log::lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.starts_with("Privacy mode shutdown requested: "); }),
              1);
    EXPECT_EQ(count_line("Privacy mode shutdown requested: Failed to get UUID for newly added display"), 1u);
    // The shutdown was deferred from the display notice to the main queue, and it is the one block
    // waiting there.
    EXPECT_EQ(queue_->run_due(), 1u);
    EXPECT_EQ(count_line("Executing deferred privacy mode shutdown"), 1u);
    EXPECT_EQ(displays::current_table(1), kFirst);
    EXPECT_EQ(events::active_taps(), 0u);
    EXPECT_EQ(displays::colorsync_restores(), 1u);
    // With either display still online, turning on would fail again: one has no UUID, the other
    // zero capacity.
    displays::remove_display(2);
    displays::remove_display(3);
    EXPECT_TRUE(MacSetPrivacyMode(true)) << "the mode can be turned on again";
}

TEST_F(PrivacyMode, TapsDisabledBySystemAreReEnabled)
{
    ASSERT_TRUE(MacSetPrivacyMode(true));
    for (cg::EventType reason : {cg::kEventTapDisabledByTimeout, cg::kEventTapDisabledByUserInput}) {
        // Clears the previous reason's event, so the size check below sees this round's event
        // alone.
        events::clear_records();
        events::report_taps_disabled(reason);
        EXPECT_EQ(events::active_taps(), 1u);
        ASSERT_EQ(events::passed().size(), 1u) << "the reported event is given back";
        EXPECT_EQ(events::passed()[0].event.type, reason);
    }
    EXPECT_EQ(count_line("EventTap was disabled by timeout, re-enabling"), 1u);
    EXPECT_EQ(count_line("EventTap was disabled by user input, re-enabling"), 1u);
}

TEST_F(PrivacyMode, TapPassesSyntheticAndNonHardwareInput)
{
    ASSERT_TRUE(MacSetPrivacyMode(true));
    struct Case
    {
        cg::EventType type;
        std::int64_t user_data;
        std::int64_t state;
        bool passes;
    };
    // Input is swallowed when three things hold together: a blocked type, hardware source state
    // and user data 0. The rows for a type change the user data or the state to show that either
    // lets the event through.
    std::vector<Case> cases;
    for (cg::EventType type : {cg::kEventLeftMouseDown, cg::kEventMouseMoved, cg::kEventKeyDown, cg::kEventKeyUp,
                               cg::kEventScrollWheel, cg::kEventOtherMouseDragged}) {
        cases.push_back({type, 0, cg::kSourceStateHIDSystem, false});
        cases.push_back({type, 100, cg::kSourceStateHIDSystem, true});
        cases.push_back({type, 0, cg::kSourceStateCombinedSession, true});
        cases.push_back({type, 99, cg::kSourceStatePrivate, true});
    }
    // These types pass even with hardware state and user data 0, the combination that blocks the
    // types above.
    for (cg::EventType type : {cg::kEventFlagsChanged, cg::kEventTabletPointer, cg::kEventTabletProximity}) {
        cases.push_back({type, 0, cg::kSourceStateHIDSystem, true});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " user data " << c.user_data << " state " << c.state);
        events::clear_records();
        cg::EventSource* source = cg::create_event_source(static_cast<cg::SourceState>(c.state));
        cg::Event* event = cg::create_mouse_event(source, c.type, {1, 2}, 0);
        cg::event_set_integer_field(event, cg::kEventSourceUserData, c.user_data);
        cg::post(cg::kHIDEventTap, event);
        // Event and source are released in each round, as the test ends by expecting no live
        // events.
        cg::release(event);
        cg::release(source);
        EXPECT_EQ(events::passed().size(), c.passes ? 1u : 0u);
        EXPECT_EQ(events::swallowed().size(), c.passes ? 0u : 1u);
    }
    events::clear_records();
    cg::EventData key;
    key.type = cg::kEventKeyDown;
    events::inject_hardware_event(key);
    EXPECT_EQ(events::swallowed().size(), 1u) << "the keyboard is blocked";
    ASSERT_TRUE(MacSetPrivacyMode(false));
    // The records were last cleared before the first key, so the one passed event can only be this
    // second key.
    events::inject_hardware_event(key);
    EXPECT_EQ(events::passed().size(), 1u) << "and free again";
    EXPECT_EQ(events::live_events(), 0u);
}

TEST_F(PrivacyMode, CallersOffTheMainThreadNeverDeadlockWithQueuedWork)
{
    auto threaded = std::make_shared<dispatch::ThreadedMainQueue>();
    // Replaces the fixture's manual queue and clock, as nobody would drain the queue or advance
    // the time while both threads are running.
    dispatch::set_main_queue(threaded);
    qel_common::set_clock(nullptr);
    displays::add_display(1, "UUID-1", 256, kFirst);
    const auto started = std::chrono::steady_clock::now();
    std::atomic<bool> stop{false};
    // Display notices from another thread keep ticks and shutdowns queued on the main queue.
    std::thread notices([&] {
        // Ids start at 100 and rise, so they never meet display 1. Having no UUID, such a display
        // can request a shutdown if it arrives while the mode is on.
        for (cg::DisplayId id = 100; !stop.load(); ++id) {
            displays::set_mode(1);
            displays::add_display(id, std::nullopt, 256, kFirst);
            displays::remove_display(id);
        }
    });
    int rounds = 0;
    for (; rounds < 50; ++rounds) {
        // The results are not checked, because turning on fails whenever the other thread has a
        // display without UUID online.
        MacSetPrivacyMode(true);
        MacSetPrivacyMode(false);
    }
    stop.store(true);
    // The thread uses `stop` by reference and changes the displays, so it must be finished before
    // the checks below.
    notices.join();
    // Waits for the blocks already queued ahead of this empty one; ticks delayed to a later time
    // are not covered.
    threaded->sync([] {});
    // A real deadlock would hang before this line. The limit also catches calls that get through
    // only after a long wait.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds{1});
    EXPECT_TRUE(MacSetPrivacyMode(false));
    EXPECT_EQ(displays::current_table(1), kFirst);
    // A tick still queued finds the mode off and ends the watch; let it run before the queue goes.
    std::this_thread::sleep_for(std::chrono::milliseconds{300});
    threaded->sync([] {});
    // Puts the fixture's fakes back, since TearDown drains `queue_`.
    dispatch::set_main_queue(queue_);
    qel_common::set_clock(clock_);
}

} // namespace
