// Run by logging_test under faketime: logs one record through the rotating file sink, waits on
// the real clock functions until the local day changes, logs another, so the rotation is seen
// through the time the process reads. Built without sanitizers: the preloaded time library
// cannot run beside their runtime.
//   logging_test_helper FOLDER

#include "clock.h"
#include "log.h"
#include "rotating_file_sink.h"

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

int main(int argc, char** argv)
{
    if (argc != 2) {
        return 1;
    }
    auto sink = qel_common::RotatingFileSink::open(argv[1], "service", qel_common::clock());
    if (!sink) {
        return 1;
    }
    qel_common::log::add_sink(*sink);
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
