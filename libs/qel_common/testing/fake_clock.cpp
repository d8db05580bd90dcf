/*
 * Keeps a wall clock and a steady clock that move by hand, and wakes coroutines whose steady
 * deadline has been reached. wait_until registers a Waiter, fire_due_locked marks it fired and
 * posts the timer change to its executor, and the coroutine then resumes and unregisters itself.
 * One mutex guards the times and the waiter list.
 */
#include "fake_clock.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>

namespace qel_common::testing {

namespace asio = boost::asio;

// The timer never expires on its own: advance() moves its expiry into the past, which wakes a
// pending wait and lets a wait that starts later complete at once.
struct FakeClock::Waiter
{
    explicit Waiter(const asio::any_io_executor& executor, std::chrono::steady_clock::time_point at)
        : timer(executor, std::chrono::steady_clock::time_point::max())
        , deadline(at)
    {}
    asio::steady_timer timer;
    std::chrono::steady_clock::time_point deadline;
    bool fired = false;
};

asio::awaitable<void> FakeClock::wait_until(std::chrono::steady_clock::time_point deadline)
{
    auto waiter = std::make_shared<Waiter>(co_await asio::this_coro::executor, deadline);
    {
        // Checking the time and registering share one lock, so an advance() cannot slip between
        // them and leave the waiter unfired.
        std::lock_guard lock(mutex_);
        if (steady_ >= deadline) {
            co_return;
        }
        waiters_.push_back(waiter);
    }
    // Unregisters on every way out: fired, cancelled, or the coroutine destroyed while suspended.
    // The lock inside the loop belongs to an inner scope and is released first, so the destructor
    // can take the mutex.
    struct Unregister
    {
        FakeClock* clock;
        Waiter* waiter;
        ~Unregister()
        {
            std::lock_guard lock(clock->mutex_);
            std::erase_if(clock->waiters_, [this](const auto& w) { return w.get() == waiter; });
        }
    } unregister{this, waiter.get()};
    for (;;) {
        auto [ec] = co_await waiter->timer.async_wait(asio::as_tuple(asio::use_awaitable));
        std::lock_guard lock(mutex_);
        // Must come before the error check: moving the expiry aborts a pending wait, so a due
        // waiter also sees operation_aborted. Only an abort without fired is a real cancellation.
        if (waiter->fired) {
            co_return;
        }
        if (ec == asio::error::operation_aborted) {
            throw boost::system::system_error(ec);
        }
    }
}

std::size_t FakeClock::pending_waits() const
{
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(waiters_.begin(), waiters_.end(), [](const auto& w) { return !w->fired; }));
}

void FakeClock::fire_due_locked()
{
    // The caller holds mutex_. With a deadline 5s ahead, advancing 3s leaves the waiter alone and
    // 2s more fires it, as equality counts. The posted lambda shares ownership, so the timer
    // outlives the coroutine if need be.
    for (const auto& waiter : waiters_) {
        if (!waiter->fired && waiter->deadline <= steady_) {
            waiter->fired = true;
            asio::post(waiter->timer.get_executor(),
                       [waiter] { waiter->timer.expires_at(std::chrono::steady_clock::time_point::min()); });
        }
    }
}

std::chrono::system_clock::time_point FakeClock::system_now()
{
    std::lock_guard lock(mutex_);
    return system_;
}

std::chrono::steady_clock::time_point FakeClock::steady_now()
{
    std::lock_guard lock(mutex_);
    return steady_;
}

void FakeClock::sleep_for(std::chrono::nanoseconds duration)
{
    std::lock_guard lock(mutex_);
    sleeps_.push_back(duration);
    system_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(duration);
    steady_ += duration;
    fire_due_locked();
}

void FakeClock::set_system_now(std::chrono::system_clock::time_point now)
{
    // Moves the wall clock only; steady deadlines are not affected.
    std::lock_guard lock(mutex_);
    system_ = now;
}

void FakeClock::advance(std::chrono::nanoseconds duration)
{
    std::lock_guard lock(mutex_);
    system_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(duration);
    steady_ += duration;
    fire_due_locked();
}

std::vector<std::chrono::nanoseconds> FakeClock::sleeps() const
{
    std::lock_guard lock(mutex_);
    return sleeps_;
}

} // namespace qel_common::testing
