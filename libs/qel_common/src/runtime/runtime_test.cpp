/*
 * Checks time-outs, deadlines, blocking work, thread names and error conversion. The time-out
 * tests install a fake clock, spawn an operation on the driver, and alternate settle() with
 * advance(), so a deadline passes only when the test moves time. The tests of blocking results
 * clear that clock and use block_on instead, since they need no time-out. The deadline, name and
 * error-code tests walk tables of cases, with SCOPED_TRACE naming the case that fails.
 */
#include "runtime/block_on.h"
#include "runtime/blocking_pool.h"
#include "runtime/deadline.h"
#include "runtime/error_kinds.h"
#include "runtime/thread_name.h"
#include "runtime/timeout.h"

#include "clock.h"
#include "fake_clock.h"
#include "isolated_test.h"
#include "runtime_driver.h"

#include <boost/asio/error.hpp>
#include <gtest/gtest.h>

#include <future>
#include <pthread.h>
#include <thread>

namespace qel_common::runtime {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;
using testing::RuntimeDriver;

class RuntimeTest : public testing::IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        set_clock(fake);
    }
    // Declared before the driver, so the driver is destroyed first, while this member still holds
    // the clock.
    std::shared_ptr<FakeClock> fake = std::make_shared<FakeClock>();
    RuntimeDriver driver;
};

// Stands for an operation that never finishes by itself: in these tests only cancellation ends its
// wait.
boost::asio::awaitable<Result<int>> never()
{
    co_await sleep_until(Deadline::max());
    co_return 0;
}

// An asio awaitable starts suspended, so the delay counts from when the body first runs, not from
// the call.
boost::asio::awaitable<Result<int>> after(std::chrono::milliseconds delay, int value)
{
    co_await sleep_until(clock()->steady_now() + delay);
    co_return value;
}

TEST_F(RuntimeTest, TimeoutFutureFiresExactlyAtItsDeadline)
{
    auto outcome = driver.spawn(timeout_future(18000, never()));
    driver.settle();
    // One millisecond short of the 18000 ms deadline, the outcome must still be open; the next
    // single millisecond completes it.
    fake->advance(17999ms);
    driver.settle();
    EXPECT_FALSE(outcome->done());
    fake->advance(1ms);
    driver.settle();
    ASSERT_TRUE(outcome->value);
    ASSERT_FALSE(*outcome->value);
    EXPECT_EQ(outcome->value->error(), make_error(ErrorKind::TimedOut, "deadline has elapsed"));
    // Both sides of the race waited on this clock, so zero pending waits shows that the losing
    // operation's wait was cancelled too.
    EXPECT_EQ(fake->pending_waits(), 0u);
}

TEST_F(RuntimeTest, OperationFinishingFirstWinsAndCancelsTheTimer)
{
    auto outcome = driver.spawn(timeout_future(1000, after(999ms, 7)));
    // The operation must run up to its wait before time moves, or its 999 ms would start from the
    // advanced clock and lose to the 1000 ms deadline.
    driver.settle();
    fake->advance(999ms);
    driver.settle();
    ASSERT_TRUE(outcome->value);
    ASSERT_TRUE(*outcome->value);
    EXPECT_EQ(**outcome->value, 7);
    // The timer was due at 1000 ms and the clock stands at 999, so only cancellation can have
    // removed its wait.
    EXPECT_EQ(fake->pending_waits(), 0u);
}

// The deadline is measured from the clock's reading at the call: after 5 s have passed, 250 ms
// gives start plus 5.25 s.
TEST_F(RuntimeTest, DeadlineIsFixedWhenTheOperationStarts)
{
    const auto start = fake->steady_now();
    fake->advance(5s);
    EXPECT_EQ(deadline_after(250), start + 5s + 250ms);
}

TEST(RuntimeDeadline, SaturatesAtThirtyYears)
{
    struct Case
    {
        const char* name;
        Deadline now;
        std::uint64_t ms;
        Deadline want;
    };
    constexpr auto thirty_years = std::chrono::seconds{946080000};
    const Deadline base{std::chrono::hours{1000}};
    // Only one hour of range is left here, so the two hours asked for in the last case do not fit,
    // nor do thirty years, and the clock's end is expected.
    const Deadline late = Deadline::max() - 1h;
    const Case cases[] = {
        {"ordinary", base, 1500, base + 1500ms},
        {"zero", base, 0, base},
        {"largest time-out", base, UINT64_MAX, base + thirty_years},
        {"sum beyond the clock", base + 100h, UINT64_MAX / 2, base + 100h + thirty_years},
        {"even thirty years beyond the clock", late, 2 * 3600 * 1000, Deadline::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(deadline_after(c.now, c.ms), c.want);
    }
}

TEST_F(RuntimeTest, BlockingWorkRunsOnThePoolAndResumesOnTheCaller)
{
    set_clock(nullptr);
    auto ids = block_on([]() -> boost::asio::awaitable<std::pair<bool, bool>> {
        const auto caller = std::this_thread::get_id();
        auto worker = co_await run_blocking([] { return std::this_thread::get_id(); });
        // This line runs after the resumption, so the second flag compares the resuming thread
        // with the one that started the coroutine. The first also requires that the work
        // succeeded.
        co_return std::pair{worker && *worker != caller, std::this_thread::get_id() == caller};
    }());
    EXPECT_TRUE(ids.first) << "ran on the caller's thread";
    EXPECT_TRUE(ids.second) << "resumed elsewhere";
}

// Covers three ways to finish: an exception becomes Other with its what() text, a returned error
// keeps its kind and text, and a returned Result<int> is not wrapped in a second Result.
TEST_F(RuntimeTest, BlockingResults)
{
    set_clock(nullptr);
    auto thrown = block_on(run_blocking([]() -> int { throw std::runtime_error("disk on fire"); }));
    ASSERT_FALSE(thrown);
    EXPECT_EQ(thrown.error(), make_error(ErrorKind::Other, "disk on fire"));

    auto failed = block_on(run_blocking([]() -> Result<int> { return make_error(ErrorKind::InvalidData, "bad"); }));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), make_error(ErrorKind::InvalidData, "bad"));

    auto flattened = block_on(run_blocking([]() -> Result<int> { return 3; }));
    ASSERT_TRUE(flattened);
    EXPECT_EQ(*flattened, 3);
}

// The gate holds the pool thread inside the function while the fake clock reaches 100 ms, so the
// waiter can only have been completed by the time-out, not by the function's return.
TEST_F(RuntimeTest, TimedOutWaiterResumesWhileTheWorkStillRuns)
{
    std::promise<void> release;
    auto gate = release.get_future().share();
    std::promise<void> finished;
    auto outcome = driver.spawn(timeout_future(100, run_blocking([gate, &finished] {
                                                   gate.wait();
                                                   finished.set_value();
                                                   return 1;
                                               })));
    driver.settle();
    fake->advance(100ms);
    driver.run_until([&] { return outcome->done(); });
    ASSERT_TRUE(outcome->value);
    EXPECT_EQ(outcome->value->error().kind, ErrorKind::TimedOut);
    release.set_value();
    // The work refers to this local promise, so the test must wait for it before returning. The
    // late result finds the completion already taken and is dropped.
    finished.get_future().wait();
    driver.settle();
}

// In the last case the two-byte character fills bytes 14 and 15, so a cut at 15 would split it and
// the system name ends at 14 bytes.
TEST(RuntimeThreadName, OsNameIsCutWhileLogsKeepTheWholeName)
{
    struct Case
    {
        const char* name;
        std::string given;
        std::string os;
    };
    const Case cases[] = {
        {"short", "updater", "updater"},
        {"exactly fifteen", "abcdefghijklmno", "abcdefghijklmno"},
        {"long", "rendezvous-connection", "rendezvous-conn"},
        {"no partial character", "abcdefghijklmn\xC3\xA9", "abcdefghijklmn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string os_name;
        std::string kept;
        // A new thread for each case leaves the test runner's own name alone, and join() ensures
        // both strings are written before they are compared.
        std::thread([&] {
            set_thread_name(c.given);
            char buffer[32] = {};
            pthread_getname_np(pthread_self(), buffer, sizeof buffer);
            os_name = buffer;
            kept = thread_name();
        }).join();
        EXPECT_EQ(os_name, c.os);
        EXPECT_EQ(kept, c.given);
    }
}

// No buffer space has no kind of its own, so it shows the fallback to Other with the system's text
// kept.
TEST(RuntimeSystemError, NearestKindWithTheSystemText)
{
    namespace errc = boost::system::errc;
    struct Case
    {
        const char* name;
        boost::system::error_code code;
        Error want;
    };
    const Case cases[] = {
        {"refused",
         errc::make_error_code(errc::connection_refused),
         {ErrorKind::ConnectionRefused, "Connection refused"}},
        {"reset",
         errc::make_error_code(errc::connection_reset),
         {ErrorKind::ConnectionReset, "Connection reset by peer"}},
        {"broken pipe", errc::make_error_code(errc::broken_pipe), {ErrorKind::BrokenPipe, "Broken pipe"}},
        {"not connected",
         errc::make_error_code(errc::not_connected),
         {ErrorKind::NotConnected, "Transport endpoint is not connected"}},
        {"end of file", boost::asio::error::eof, {ErrorKind::UnexpectedEof, "End of file"}},
        {"anything else",
         errc::make_error_code(errc::no_buffer_space),
         {ErrorKind::Other, "No buffer space available"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(from_error_code(c.code), c.want);
    }
}

} // namespace
} // namespace qel_common::runtime
