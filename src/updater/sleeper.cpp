/*
 * Sleeps on the shared clock and lets the schedule go on afterwards.
 */
#include "sleeper.h"

#include "clock.h"

namespace libtarnwick::updater {

bool ClockSleeper::sleep(std::chrono::nanoseconds duration)
{
    qel_common::clock()->sleep_for(duration);
    return true;
}

} // namespace libtarnwick::updater
