#pragma once

// The failure marker a rolled-back update touches: the first cycle of a new daemon comes no
// sooner than 1800 s after its modification time.

#include "sleeper.h"

#include <chrono>
#include <filesystem>

namespace libtarnwick::updater {

// What is left of the 1800 s since the marker's modification (nanosecond precision): the full
// interval when its time cannot be read or lies in the future, zero once it has passed.
std::chrono::nanoseconds failure_marker_wait(const std::filesystem::path& marker);

// When the marker exists: logs and sleeps the rest of the interval, then removes it. Returns
// false when the sleeper ended the schedule.
bool wait_out_failure_marker(const std::filesystem::path& marker, Sleeper& sleeper);

} // namespace libtarnwick::updater
