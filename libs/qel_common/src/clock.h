#pragma once

// The process-wide clock. Everything that reads the time or waits goes through it, so tests
// swap in a fake clock and run schedules and time-outs without sleeping.

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <ctime>
#include <memory>

namespace qel_common {

class Clock
{
public:
    virtual ~Clock() = default;
    // Wall-clock time; may read before the epoch on a badly set machine.
    virtual std::chrono::system_clock::time_point system_now() = 0;
    virtual std::chrono::steady_clock::time_point steady_now() = 0;
    virtual void sleep_for(std::chrono::nanoseconds duration) = 0;
    // The broken-down local time of `when`, in the process's time zone (TZ) unless overridden.
    virtual std::tm local_time(std::chrono::system_clock::time_point when);
    // Completes once steady_now() has reached `deadline`. Every timer of the async runtime waits
    // here, so a fake clock fires them when a test advances it. A cancelled wait ends with asio's
    // operation_aborted exception, which only the operator that cancelled it sees.
    virtual boost::asio::awaitable<void> wait_until(std::chrono::steady_clock::time_point deadline) = 0;
    // The same wait for the timer side of a race: a cancelled wait ends without the exception,
    // so that a race its operation wins costs none. The default waits through wait_until.
    virtual boost::asio::awaitable<void> wait_until_quietly(std::chrono::steady_clock::time_point deadline);
};

std::shared_ptr<Clock> clock();
// nullptr restores the real clock.
void set_clock(std::shared_ptr<Clock> replacement);

// Milliseconds since the epoch, negative before it.
std::int64_t system_now_millis();

} // namespace qel_common
