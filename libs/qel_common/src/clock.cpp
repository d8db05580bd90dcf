/*
 * Holds the one process-wide clock, which is the system's until set_clock replaces it. Callers
 * fetch it through clock() for each use, so a replacement reaches them at the next fetch, while
 * waits already begun stay with the clock they started on.
 */
#include "clock.h"

#include "process_state.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <mutex>
#include <thread>

namespace qel_common {
namespace {

class SystemClock final : public Clock
{
public:
    std::chrono::system_clock::time_point system_now() override { return std::chrono::system_clock::now(); }
    std::chrono::steady_clock::time_point steady_now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::nanoseconds duration) override { std::this_thread::sleep_for(duration); }
    boost::asio::awaitable<void> wait_until(std::chrono::steady_clock::time_point deadline) override
    {
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, deadline);
        co_await timer.async_wait(boost::asio::use_awaitable);
    }
    boost::asio::awaitable<void> wait_until_quietly(std::chrono::steady_clock::time_point deadline) override
    {
        boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, deadline);
        // as_tuple delivers the error code as a value, so a cancelled wait simply returns and
        // nothing is thrown.
        co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
    }
};

struct Current
{
    std::mutex mutex;
    std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
};

// Built on first use, so it is ready even for callers that run during static initialisation.
Current& current()
{
    static Current instance;
    return instance;
}

const bool kResetRegistered = process_state::register_reset([] { set_clock(nullptr); });

} // namespace

boost::asio::awaitable<void> Clock::wait_until_quietly(std::chrono::steady_clock::time_point deadline)
{
    try {
        co_await wait_until(deadline);
    } catch (const boost::system::system_error& error) {
        // Only cancellation is swallowed; other errors still reach the caller.
        if (error.code() != boost::asio::error::operation_aborted) {
            throw;
        }
    }
}

std::tm Clock::local_time(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

std::shared_ptr<Clock> clock()
{
    // The returned pointer shares ownership, so a clock replaced meanwhile lives on until its last
    // user lets go.
    std::lock_guard lock(current().mutex);
    return current().clock;
}

void set_clock(std::shared_ptr<Clock> replacement)
{
    if (!replacement) {
        replacement = std::make_shared<SystemClock>();
    }
    std::lock_guard lock(current().mutex);
    current().clock = std::move(replacement);
}

std::int64_t system_now_millis()
{
    using namespace std::chrono;
    // The cast truncates towards zero: 1.5 ms before the epoch gives -1.
    return duration_cast<milliseconds>(clock()->system_now().time_since_epoch()).count();
}

} // namespace qel_common
