#include "log_throttle.h"

#include "clock.h"

namespace libtarnwick::ipc::auth {

ThrottleTick LogThrottle::tick()
{
    const auto now = qel_common::clock()->steady_now();
    std::lock_guard lock(mutex_);
    ++count_;
    // A reading earlier than the last report counts as no time passed.
    if (last_report_ && (now < *last_report_ || now - *last_report_ < period_)) {
        return {false, count_};
    }
    last_report_ = now;
    const auto count = count_;
    count_ = 0;
    return {true, count};
}

void LogThrottle::reset()
{
    std::lock_guard lock(mutex_);
    count_ = 0;
    last_report_.reset();
}

std::string throttle_suffix(std::uint64_t count)
{
    return count >= 2 ? " (x" + std::to_string(count) + ")" : std::string();
}

} // namespace libtarnwick::ipc::auth
