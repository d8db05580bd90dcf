#pragma once

// The updater's waits. The real one sleeps on the process-wide clock (resuming when
// interrupted); a test's sleeper records the waits and ends the schedule after a number of them.

#include <chrono>

namespace libtarnwick::updater {

class Sleeper
{
public:
    virtual ~Sleeper() = default;
    // Returns false when the schedule should end instead of going on (tests only).
    virtual bool sleep(std::chrono::nanoseconds duration) = 0;
};

class ClockSleeper final : public Sleeper
{
public:
    bool sleep(std::chrono::nanoseconds duration) override;
};

} // namespace libtarnwick::updater
