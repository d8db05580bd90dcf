/*
 * Exercises pending results through their resolvers: callbacks, waiting coroutines, errors,
 * abandonment and delays. The coroutine tests use a manual executor advanced by hand, which makes
 * the timing exact; the last test lets a threaded executor run real delays.
 */
#include "manual_executor.h"
#include "pending.h"
#include "threaded_executor.h"

#include <gtest/gtest.h>

#include <future>

namespace bridge {
namespace {

using testing::ManualExecutor;
using testing::ThreadedExecutor;

// Runs from the call up to the first co_await, since the promise never suspends initially. An
// error is passed on without the delay; otherwise the sum comes 100 ms after the value. The
// executor is held by reference and must outlive the wait.
Pending<int> waitThenAdd(Executor& executor, Pending<int> value, int add)
{
    auto got = co_await value;
    if (!got) {
        co_return got.error();
    }
    (void)co_await delay(executor, std::chrono::milliseconds(100));
    co_return *got + add;
}

TEST(PendingResult, ThenRunsOnceAtSettlementOrAtOnceWhenSettled)
{
    auto [pending, resolver] = makePending<int>();
    std::vector<int> seen;
    pending.then([&](const auto& r) { seen.push_back(*r); });
    resolver.settle(4);
    resolver.settle(5);
    // Already settled, so the callback runs inside then and sees the first outcome: 4 * 10 = 40.
    // The later settle(5) was ignored.
    pending.then([&](const auto& r) { seen.push_back(*r * 10); });
    EXPECT_EQ(seen, (std::vector<int>{4, 40}));
}

TEST(PendingResult, CoroutinesResumeOnVirtualTime)
{
    ManualExecutor executor;
    auto [input, resolver] = makePending<int>();
    auto result = waitThenAdd(executor, input, 1);
    // Resumes the coroutine within settle, but only as far as its delay, so the result is still
    // open afterwards.
    resolver.settle(41);
    EXPECT_FALSE(result.isSettled());
    executor.advance(std::chrono::milliseconds(99));
    EXPECT_FALSE(result.isSettled());
    executor.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(result.isSettled());
    EXPECT_EQ(result.peek()->value(), 42);
}

TEST(PendingResult, ErrorsPassThrough)
{
    ManualExecutor executor;
    auto [input, resolver] = makePending<int>();
    auto result = waitThenAdd(executor, input, 1);
    resolver.settle(BridgeError{"E", "failed", {}});
    ASSERT_TRUE(result.isSettled());
    EXPECT_EQ(result.peek()->error().message, "failed");
}

TEST(PendingResult, AbandonedResultDestroysItsWaiters)
{
    ManualExecutor executor;
    // Declared outside the block so that it outlives the resolver and can be queried afterwards.
    std::optional<Pending<int>> result;
    {
        auto [input, resolver] = makePending<int>();
        result.emplace(waitThenAdd(executor, input, 1));
    }
    // The resolver went without settling: the waiting coroutine is gone and nothing leaks.
    EXPECT_FALSE(result->isSettled());
}

TEST(PendingResult, ThreadedExecutorRunsDelaysInOrder)
{
    ThreadedExecutor executor;
    std::promise<std::vector<int>> done;
    auto order = std::make_shared<std::vector<int>>();
    // Posted first but due later. It alone sets the promise, so get() returns once this task has
    // run, with the 0 ms task's entry expected ahead of its own.
    executor.postAfter(std::chrono::milliseconds(2), [order, &done] {
        order->push_back(2);
        done.set_value(*order);
    });
    executor.postAfter(std::chrono::milliseconds(0), [order] { order->push_back(1); });
    EXPECT_EQ(done.get_future().get(), (std::vector<int>{1, 2}));
}

} // namespace
} // namespace bridge
