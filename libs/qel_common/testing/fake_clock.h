#pragma once

// A clock that only moves when told to. sleep_for returns at once, advances both clocks by the
// request and records it. Async waits fire when advance() reaches their deadline: the wake-up is
// posted to the waiter's executor, so the test runs that executor (poll) to see it.

#include "clock.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace qel_common::testing {

class FakeClock final : public Clock
{
public:
    std::chrono::system_clock::time_point system_now() override;
    std::chrono::steady_clock::time_point steady_now() override;
    void sleep_for(std::chrono::nanoseconds duration) override;
    boost::asio::awaitable<void> wait_until(std::chrono::steady_clock::time_point deadline) override;

    void set_system_now(std::chrono::system_clock::time_point now);
    void advance(std::chrono::nanoseconds duration);
    std::vector<std::chrono::nanoseconds> sleeps() const;
    // Async waits armed and not yet fired or cancelled.
    std::size_t pending_waits() const;

private:
    struct Waiter;
    void fire_due_locked();

    mutable std::mutex mutex_;
    // An arbitrary fixed instant: 2026-01-01T00:00:00Z.
    std::chrono::system_clock::time_point system_{std::chrono::seconds{1767225600}};
    std::chrono::steady_clock::time_point steady_{std::chrono::hours{1000}};
    std::vector<std::chrono::nanoseconds> sleeps_;
    std::vector<std::shared_ptr<Waiter>> waiters_;
};

} // namespace qel_common::testing
