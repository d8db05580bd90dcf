/*
 * Checks the mapping from numbers to keys and the release of held keys, using recorded events in
 * place of real input. A hand-driven main queue runs tasks only when a test asks, which lets one
 * test see the exit wait expire and then inspect the key-ups it left queued. Another makes the
 * test thread the main thread to reach the inline path. The raw form is tried with and without a
 * tap location.
 */
#include "key_release.h"

#include "events.h"
#include "input_sources.h"
#include "main_queue.h"
#include "virtual_keycodes.h"

#include "isolated_test.h"

#include <gtest/gtest.h>

namespace libtarnwick::server::input_service {
namespace {

namespace cg = platform::frameworks::cg;
namespace events = platform::frameworks::cg::events;
namespace dispatch = platform::frameworks::dispatch;
using input::Key;
using input::KeyName;

// Recorded events and keyboard layouts are reset before the manual queue goes in, and the queue is
// taken out before the base tear-down.
class KeyRelease : public qel_common::testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        events::reset();
        platform::frameworks::carbon::layouts::reset();
        dispatch::set_main_queue(queue_);
    }
    void TearDown() override
    {
        dispatch::set_main_queue(nullptr);
        IsolatedTest::TearDown();
    }
    // Returns key codes in posting order and fails the test if an event that passed was not a
    // key-up.
    std::vector<std::int64_t> posted_key_ups()
    {
        std::vector<std::int64_t> codes;
        for (const auto& posted : events::passed()) {
            EXPECT_EQ(posted.event.type, cg::kEventKeyUp);
            codes.push_back(posted.event.field(cg::kKeyboardEventKeycode));
        }
        return codes;
    }
    std::shared_ptr<dispatch::ManualMainQueue> queue_ = std::make_shared<dispatch::ManualMainQueue>();
};

TEST_F(KeyRelease, ControlKeyTable)
{
    // The numbers sit mostly at the edges of the mapping's ranges, where a wrong offset would
    // show; 1 and 45 both give Alt.
    const std::pair<std::uint64_t, std::optional<Key>> cases[] = {
        {0, std::nullopt},     {1, KeyName::Alt},       {3, KeyName::CapsLock}, {4, KeyName::Control},
        {30, KeyName::Space},  {31, KeyName::Tab},      {32, KeyName::UpArrow}, {33, KeyName::Numpad0},
        {44, KeyName::Clear},  {45, KeyName::Alt},      {46, KeyName::Pause},   {61, KeyName::Separator},
        {62, KeyName::Scroll}, {75, KeyName::RightAlt}, {76, std::nullopt},     {9998, std::nullopt},
    };
    for (const auto& [number, key] : cases) {
        EXPECT_EQ(control_key(number), key) << number;
    }
    std::size_t entries = 0;
    // Sweeps the control numbers below the first character number. The ranges hold 3 + 27 + 2 + 12
    // + 1 + 16 + 14 = 75 entries.
    for (std::uint64_t n = 0; n < 9999; ++n) {
        entries += control_key(n).has_value();
    }
    EXPECT_EQ(entries, 75u);
    // 10064 is 9999 + 65. The surrogate 0xD800 and 0x110000, one past the last code point, both
    // fall back to NUL.
    const std::pair<std::uint64_t, Key> characters[] = {{10064, Key::layout(U'A')},
                                                        {9999, Key::layout(U'\0')},
                                                        {9999 + 0xD800, Key::layout(U'\0')},
                                                        {9999 + 0x110000, Key::layout(U'\0')},
                                                        {9999 + 0x1F600, Key::layout(U'\U0001F600')}};
    for (const auto& [number, key] : characters) {
        EXPECT_EQ(key_of(CodePressedKey{number}), key) << number;
    }
}

TEST_F(KeyRelease, HeldKeysAreReleasedOnceWithinTheBound)
{
    qel_common::testing::LogCapture capture;
    record_pressed_key(CodePressedKey{45});
    record_pressed_key(CodePressedKey{3});
    // This number and 76 have no key: they are held and queued like the others but post no event.
    record_pressed_key(CodePressedKey{0});
    record_pressed_key(CodePressedKey{76});
    record_pressed_key(CodePressedKey{10064});
    record_pressed_key(RawPressedKey{4, 0x38});
    // Without a location the raw key would be dropped and 0x38 would be missing from the codes
    // below.
    set_raw_event_tap_location(cg::kSessionEventTap);
    // Called off the main thread: the key-ups wait for the main queue, at most 500 ms.
    const auto started = std::chrono::steady_clock::now();
    std::thread exit_path([] { fix_key_down_timeout_at_exit(); });
    // Joining before the queue is run makes the exit path use up its whole wait, which the lower
    // bound on the elapsed time confirms.
    exit_path.join();
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::milliseconds{500}) << "no one ran the main queue";
    EXPECT_LT(waited, std::chrono::milliseconds{900});
    EXPECT_EQ(pressed_key_count(), 0u) << "forgotten before their key-ups";
    // The barrier task runs here long after its waiter has gone, which works because the task
    // shares ownership of the semaphore.
    EXPECT_EQ(queue_->run_due(), 7u) << "six key-ups and the barrier";
    auto codes = posted_key_ups();
    // Held keys come out of an unordered map, so their posting order is not fixed; sorting makes
    // the comparison stable.
    std::sort(codes.begin(), codes.end());
    // 0 and 76 dropped; 10064 is Layout('A'), which no US key types unshifted (0xFFFF).
    EXPECT_EQ(codes, (std::vector<std::int64_t>{0x38, input::macos::kvk::CapsLock, input::macos::kvk::Option, 0xFFFF}));
    EXPECT_EQ(capture.count("Fixed Alt timeout"), 1u);
    EXPECT_EQ(capture.count("Fixed CapsLock timeout"), 1u);
    EXPECT_EQ(capture.count("Fixed Layout('A') timeout"), 1u);
    EXPECT_EQ(capture.count("fix_key_down_timeout_at_exit"), 1u);

    events::clear_records();
    record_pressed_key(CodePressedKey{45});
    // The done flag is still up from the first call, so this returns before looking at the held
    // keys, and the queue has nothing to run.
    fix_key_down_timeout_at_exit();
    queue_->run_due();
    EXPECT_TRUE(events::passed().empty()) << "a second pass posts nothing";
    EXPECT_EQ(capture.count("fix_key_down_timeout_at_exit"), 1u);
}

TEST_F(KeyRelease, OnTheMainThreadKeyUpsRunInline)
{
    // Makes is_main_thread true for this thread, so the exit call releases the key directly.
    queue_->adopt_current_thread();
    record_pressed_key(CodePressedKey{45});
    fix_key_down_timeout_at_exit();
    EXPECT_EQ(posted_key_ups(), std::vector<std::int64_t>{input::macos::kvk::Option});
    // Zero pending tasks shows that the inline path queued neither a key-up nor a barrier.
    EXPECT_EQ(queue_->pending(), 0u);
    for (const auto& posted : events::passed()) {
        EXPECT_EQ(posted.event.field(cg::kEventSourceUserData), 100);
    }
}

TEST_F(KeyRelease, RawKeysArePostedOnlyWithATapLocationAndKind4)
{
    // The last case has a location but kind 1, for which no event can be made, so nothing is
    // posted.
    const std::pair<std::optional<cg::TapLocation>, RawPressedKey> cases[] = {
        {std::nullopt, {4, 0x38}}, {cg::kHIDEventTap, {4, 0x38}}, {cg::kHIDEventTap, {1, 0x38}}};
    for (const auto& [location, key] : cases) {
        // Clears the previous case's events so that the size check counts this case alone.
        events::clear_records();
        set_raw_event_tap_location(location);
        release_pressed_key(key);
        const bool posted = location && key.kind == 4;
        ASSERT_EQ(events::passed().size(), posted ? 1u : 0u);
        if (posted) {
            EXPECT_EQ(events::passed()[0].location, *location);
            EXPECT_EQ(events::passed()[0].event.field(cg::kKeyboardEventKeycode), 0x38);
        }
    }
    set_raw_event_tap_location(std::nullopt);
    // Counts events still alive: a missed release after posting a raw key would leave this above
    // zero.
    EXPECT_EQ(events::live_events(), 0u);
}

} // namespace
} // namespace libtarnwick::server::input_service
