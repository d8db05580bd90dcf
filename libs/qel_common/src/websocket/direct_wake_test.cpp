/*
 * Checks that a wait on DirectWake ends once, whichever of wake(), wake_later() and the waiter's
 * cancellation comes first. A spawned coroutine waits and records its end in an Outcome it holds
 * by reference. The test lets the queue run until that coroutine is waiting, takes its steps,
 * notes whether the waiter already ran inside them, and lets the queue run again for completions
 * that were posted. The second test cuts the wait by a deadline instead of a bare cancellation
 * signal.
 */
#include "websocket/direct_wake.h"

#include "runtime/block_on.h"
#include "runtime/timeout.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace qel_common::websocket {
namespace {

namespace asio = boost::asio;

struct Outcome
{
    int completions = 0;
    boost::system::error_code ec;
};

asio::awaitable<void> wait_once(DirectWake& wake, Outcome& outcome)
{
    auto [ec] = co_await wake.wait();
    ++outcome.completions;
    outcome.ec = ec;
}

// Lets everything queued so far run.
asio::awaitable<void> let_queue_run()
{
    // Each post goes behind what is queued already. The further rounds cover work queued by that
    // work, such as a completion that resumes a coroutine.
    for (int i = 0; i < 3; ++i) {
        co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    }
}

enum class Step
{
    Wake,
    WakeLater,
    Cut, // the waiter's own cancellation, as its time-out gives it
};

TEST(WebsocketDirectWake, WakesAndCutsEndTheWaitOnce)
{
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        // Completions seen right after the steps, before the queue runs.
        int inside;
        bool cut;
    };
    const Case cases[] = {
        {"wake", {Step::Wake}, 1, false},
        {"wake_later", {Step::WakeLater}, 0, false},
        {"cut", {Step::Cut}, 0, true},
        {"cut_then_wake", {Step::Cut, Step::Wake}, 0, true},
        {"wake_then_cut", {Step::Wake, Step::Cut}, 1, false},
        {"cut_then_wake_later", {Step::Cut, Step::WakeLater}, 0, true},
        {"wake_later_then_cut", {Step::WakeLater, Step::Cut}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome;
        // No case expects -1, so a body that ends before its reading fails the check.
        int inside = -1;
        runtime::block_on([&]() -> asio::awaitable<void> {
            const auto executor = co_await asio::this_coro::executor;
            DirectWake wake(executor);
            asio::cancellation_signal cut;
            // The coroutine refers to `wake` and `outcome`, so it has to finish before this
            // block's locals go: the last let_queue_run() sees to that. The slot bound to its
            // completion is how emit() reaches the wait.
            asio::co_spawn(executor, wait_once(wake, outcome),
                           asio::bind_cancellation_slot(cut.slot(), asio::detached));
            co_await let_queue_run();
            for (const Step step : c.steps) {
                switch (step) {
                case Step::Wake:
                    wake.wake();
                    break;
                case Step::WakeLater:
                    wake.wake_later();
                    break;
                case Step::Cut:
                    // emit() runs the slot's handler at once, but that only posts the completion.
                    // In cut_then_wake the cut has already taken the waiter, the wake finds none,
                    // and the count stays 0 until the queue runs.
                    cut.emit(asio::cancellation_type::terminal);
                    break;
                }
            }
            // Read with no co_await since the steps, so nothing queued can have run yet.
            inside = outcome.completions;
            co_await let_queue_run();
        }());
        EXPECT_EQ(inside, c.inside);
        EXPECT_EQ(outcome.completions, 1);
        EXPECT_EQ(outcome.ec == asio::error::operation_aborted, c.cut);
    }
}

TEST(WebsocketDirectWake, WaitRacedWithADeadlineEndsAtIt)
{
    // A wake before the wait is not kept, so only the deadline ends it, once: a wake afterwards
    // finds no waiter left behind.
    const auto [won, outcome] = runtime::block_on([]() -> asio::awaitable<std::pair<bool, Outcome>> {
        DirectWake wake(co_await asio::this_coro::executor);
        wake.wake();
        Outcome outcome;
        const bool won = co_await runtime::race_deadline(runtime::deadline_after(20), wait_once(wake, outcome));
        wake.wake();
        co_await let_queue_run();
        co_return std::pair{won, outcome};
    }());
    EXPECT_FALSE(won);
    EXPECT_EQ(outcome.completions, 1);
    EXPECT_EQ(outcome.ec, asio::error::operation_aborted);
}

} // namespace
} // namespace qel_common::websocket
