/*
 * Races a pending int against a deadline of 5000 ms on a hand-driven clock, so that both orders of
 * reply and time-out can be set exactly. A small coroutine stores the outcome in an optional,
 * which stays empty as long as the task is suspended.
 */
#include "task.h"
#include "with_timeout.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ui {
namespace {

using Outcome = bridge::Result<int, bridge::BridgeError>;

Task<void> race(Scheduler& scheduler, bridge::Pending<int> pending, std::optional<Outcome>& out)
{
    out = co_await withTimeout(scheduler, std::move(pending), 5000, "call timed out after 5 seconds");
}

TEST(WithTimeout, TheReplyOrTheTimeOutWhicheverComesFirst)
{
    ManualScheduler scheduler;
    TaskSet tasks;
    {
        auto [pending, resolver] = bridge::makePending<int>();
        std::optional<Outcome> out;
        tasks.spawn(race(scheduler, pending, out));
        // One millisecond before the deadline the task must still be waiting.
        scheduler.advance(4999);
        EXPECT_FALSE(out);
        resolver.settle(7);
        scheduler.runUntilIdle();
        ASSERT_TRUE(out && *out);
        EXPECT_EQ(out->value(), 7);
        // Takes the clock to 4999 + 10 = 5009 ms, past the deadline of a race already won by the
        // reply.
        scheduler.advance(10);
    }
    {
        auto [pending, resolver] = bridge::makePending<int>();
        std::optional<Outcome> out;
        tasks.spawn(race(scheduler, pending, out));
        scheduler.advance(5000);
        ASSERT_TRUE(out);
        ASSERT_FALSE(*out);
        EXPECT_EQ(out->error().code, kTimeout);
        EXPECT_EQ(out->error().message, "call timed out after 5 seconds");
        // A late reply changes nothing.
        resolver.settle(1);
        scheduler.runUntilIdle();
        EXPECT_FALSE(*out);
    }
    {
        auto [pending, resolver] = bridge::makePending<int>();
        resolver.settle(3);
        std::optional<Outcome> out;
        tasks.spawn(race(scheduler, pending, out));
        // The scheduler has not run here: a result settled beforehand is found by await_ready, so
        // the task ends inside spawn.
        ASSERT_TRUE(out && *out);
        EXPECT_EQ(out->value(), 3);
    }
    EXPECT_EQ(tasks.size(), 0u);
}

TEST(WithTimeout, ADestroyedFrameIsNeverResumed)
{
    ManualScheduler scheduler;
    auto [pending, resolver] = bridge::makePending<int>();
    std::optional<Outcome> out;
    {
        // The set dies with this block, the suspended frame with it; the later reply and deadline
        // must leave the optional empty.
        TaskSet tasks;
        tasks.spawn(race(scheduler, pending, out));
    }
    resolver.settle(1);
    scheduler.advance(6000);
    EXPECT_FALSE(out);
}

} // namespace
} // namespace ui
