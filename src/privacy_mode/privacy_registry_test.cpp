/*
 * Pins down the owner rules, the fallback for stored keys, replacement of the current
 * implementation and the lock order. The tests observe the native side through the event tap
 * counters, so a mode that is on shows as one active tap. The first two tests drive an
 * implementation directly, the others go through the registry and its shared current one. Each
 * test starts with the displays and events reset and a manual main queue installed.
 */
#include "privacy_mode_registry.h"

#include "displays.h"
#include "events.h"
#include "main_queue.h"

#include "config/option_scopes.h"
#include "isolated_test.h"

#include <gtest/gtest.h>

namespace libtarnwick::privacy_mode {
namespace {

namespace events = platform::frameworks::cg::events;
namespace dispatch = platform::frameworks::dispatch;

class PrivacyRegistry : public qel_common::testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        dispatch::set_main_queue(queue_);
        platform::frameworks::cg::displays::reset();
        events::reset();
    }
    void TearDown() override
    {
        // Comes before the queue is taken away, so an implementation released here still switches
        // off with a queue installed.
        restart_process_state();
        dispatch::set_main_queue(nullptr);
        IsolatedTest::TearDown();
    }
    // The mode is on exactly while its tap is.
    static bool mode_on() { return events::active_taps() == 1; }
    std::shared_ptr<dispatch::ManualMainQueue> queue_ = std::make_shared<dispatch::ManualMainQueue>();
};

// Success gives an empty string, so comparing with an expected message also fails when the call
// unexpectedly succeeds.
std::string error_of(const qel_common::Result<bool>& r)
{
    return r ? "" : r.error().text;
}
std::string error_of(const qel_common::Result<void>& r)
{
    return r ? "" : r.error().text;
}

TEST_F(PrivacyRegistry, OwnerTable)
{
    auto mode = create_mac_privacy_mode(std::string{kMacPrivacyModeKey});
    EXPECT_EQ(error_of(mode->turn_on(0)), "Failed to turn on privacy mode") << "connection 0 is nobody";
    // Still zero: the refusal of connection 0 comes before the native call.
    EXPECT_EQ(events::taps_created(), 0u);
    EXPECT_EQ(mode->check_on(5).value(), false);
    EXPECT_EQ(mode->turn_on(5).value(), true);
    EXPECT_EQ(mode->turn_on(5).value(), true);
    EXPECT_EQ(events::taps_created(), 1u) << "the native call happens once";
    EXPECT_TRUE(mode_on());
    EXPECT_EQ(error_of(mode->turn_on(7)), "Privacy occupied by another one.");
    EXPECT_EQ(mode->check_on(5).value(), true);
    EXPECT_EQ(error_of(mode->check_on(7)), "Privacy occupied by another one.");
    EXPECT_EQ(mode->check_on(0).value(), false) << "connection 0 never owns the mode";
    // A refused turn-off must leave the tap alone, which the mode_on check a few lines down
    // confirms.
    EXPECT_EQ(error_of(mode->turn_off(7, OffState::OffByPeer)),
              "Failed to turn off privacy mode that belongs to someone else.");
    EXPECT_EQ(error_of(mode->check_off(7)), "Failed to turn off privacy mode that belongs to someone else.");
    EXPECT_TRUE(mode->check_off(0));
    EXPECT_TRUE(mode_on());
    EXPECT_TRUE(mode->turn_off(0, OffState::OffByPeer)) << "0 forces the mode off";
    EXPECT_FALSE(mode_on());
    EXPECT_EQ(mode->owner_conn_id(), 0);
    EXPECT_EQ(mode->check_on(0).value(), false);

    events::fail_tap_creation(true);
    // The native call fails here, and the owner must stay 0 rather than become 5.
    EXPECT_EQ(error_of(mode->turn_on(5)), "Failed to turn on privacy mode");
    EXPECT_EQ(mode->owner_conn_id(), 0);
    events::fail_tap_creation(false);
    EXPECT_EQ(mode->impl_key(), "privacy_mode_impl_macos");
    EXPECT_FALSE(mode->query_flag());
}

TEST_F(PrivacyRegistry, ReleasingTheImplementationSwitchesTheModeOff)
{
    auto mode = create_mac_privacy_mode(std::string{kMacPrivacyModeKey});
    ASSERT_TRUE(mode->turn_on(5));
    // No turn_off is called, so the destructor alone has to remove the tap while connection 5
    // still owns the mode.
    mode.reset();
    EXPECT_FALSE(mode_on());
}

TEST_F(PrivacyRegistry, CurrentImplementationAndSwitches)
{
    // Must be set before the first registry call, because the stored key is read only when the
    // current implementation is made.
    qel_common::config::set_option("privacy-mode-impl-key", "privacy_mode_impl_other");
    with_current_privacy_mode([](PrivacyMode* mode) {
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->impl_key(), "privacy_mode_impl_macos") << "any other stored key falls back";
        ASSERT_TRUE(mode->turn_on(5));
    });
    switch_privacy_mode_impl("unregistered");
    EXPECT_TRUE(mode_on()) << "an unregistered key changes nothing";
    switch_privacy_mode_impl("privacy_mode_impl_macos");
    EXPECT_TRUE(mode_on()) << "the current key is a no-op";
    // Owner 5 shows that the same object survived both switches, since a new one would report 0.
    with_current_privacy_mode([](PrivacyMode* mode) { EXPECT_EQ(mode->owner_conn_id(), 5); });

    // The outer optional says that an implementation exists, the inner result carries its refusal.
    const auto off = turn_off_current_privacy_mode(7, OffState::OffByPeer);
    ASSERT_TRUE(off);
    EXPECT_EQ(error_of(*off), "Failed to turn off privacy mode that belongs to someone else.");
    EXPECT_TRUE(turn_off_current_privacy_mode(0, OffState::OffByPeer).value());
    EXPECT_FALSE(mode_on());
}

TEST_F(PrivacyRegistry, LockOrderHoldsUnderConcurrentUse)
{
    // Callers off the main thread need a main queue that runs.
    dispatch::set_main_queue(std::make_shared<dispatch::ThreadedMainQueue>());
    std::vector<std::thread> threads;
    // Threads 0 and 2 switch keys while 1 and 3 force the mode off, 200 rounds each. An
    // unregistered key makes the switch take both mutexes, and so does whichever call creates the
    // implementation. Locks taken in opposite orders would show as a hang, not as a failed
    // expectation.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                if (t % 2 == 0) {
                    switch_privacy_mode_impl(i % 2 ? "privacy_mode_impl_macos" : "unregistered");
                } else {
                    (void)turn_off_current_privacy_mode(0, OffState::OffUnknown);
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    with_current_privacy_mode([](PrivacyMode* mode) { EXPECT_EQ(mode->owner_conn_id(), 0); });
    restart_process_state();
}

} // namespace
} // namespace libtarnwick::privacy_mode
