#pragma once

// Counts rejections and says when to log one: the first at once, then at most one report per
// period carrying the number of rejections since the last report.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace libtarnwick::ipc::auth {

struct ThrottleTick
{
    bool report = false;
    std::uint64_t count = 0;
};

class LogThrottle
{
public:
    explicit LogThrottle(std::chrono::steady_clock::duration period = std::chrono::seconds{5})
        : period_(period)
    {}
    // Times come from the process clock, so tests move them with the fake clock.
    ThrottleTick tick();
    void reset();

private:
    std::mutex mutex_;
    std::uint64_t count_ = 0;
    std::optional<std::chrono::steady_clock::time_point> last_report_;
    std::chrono::steady_clock::duration period_;
};

// " (x3)" for a count of 3, nothing for 1.
std::string throttle_suffix(std::uint64_t count);

} // namespace libtarnwick::ipc::auth
