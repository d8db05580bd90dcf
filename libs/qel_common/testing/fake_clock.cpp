#include "fake_clock.h"

namespace qel_common::testing {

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
}

void FakeClock::set_system_now(std::chrono::system_clock::time_point now)
{
    std::lock_guard lock(mutex_);
    system_ = now;
}

void FakeClock::advance(std::chrono::nanoseconds duration)
{
    std::lock_guard lock(mutex_);
    system_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(duration);
    steady_ += duration;
}

std::vector<std::chrono::nanoseconds> FakeClock::sleeps() const
{
    std::lock_guard lock(mutex_);
    return sleeps_;
}

} // namespace qel_common::testing
