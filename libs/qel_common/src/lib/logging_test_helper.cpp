// Run by logging_test under faketime: logs one record, waits on the real clock functions until
// the local day changes, logs another, so the rotation is seen through the time the process reads.

#include "log.h"
#include "setup_logging.h"

#include <chrono>
#include <ctime>

namespace {

int local_day(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local.tm_yday;
}

} // namespace

int main()
{
    auto handle = qel_common::setup_logging(false, "service");
    if (!handle) {
        return 1;
    }
    const int day = local_day(std::chrono::system_clock::now());
    qel_common::log::info("libtarnwick::platform::macos", "before midnight");
    // faketime runs the clock fast, so this spin is short in real time; two hours of its time
    // mean the start already lay past midnight.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::hours{2};
    while (local_day(std::chrono::system_clock::now()) == day) {
        if (std::chrono::steady_clock::now() > give_up) {
            return 2;
        }
    }
    qel_common::log::info("libtarnwick::platform::macos", "after midnight");
    return 0;
}
