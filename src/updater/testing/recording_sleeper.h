#pragma once

// A sleeper for schedule tests: records each wait, passes it to the process-wide (fake) clock so
// virtual time moves on, and ends the schedule at the wait number `stop_after`.

#include "clock.h"
#include "sleeper.h"

#include <cstddef>
#include <vector>

namespace libtarnwick::updater::testing {

class RecordingSleeper final : public Sleeper
{
public:
    explicit RecordingSleeper(std::size_t stop_after)
        : stop_after_(stop_after)
    {}
    bool sleep(std::chrono::nanoseconds duration) override
    {
        waits_.push_back(duration);
        qel_common::clock()->sleep_for(duration);
        return waits_.size() < stop_after_;
    }
    const std::vector<std::chrono::nanoseconds>& waits() const { return waits_; }

private:
    std::size_t stop_after_;
    std::vector<std::chrono::nanoseconds> waits_;
};

} // namespace libtarnwick::updater::testing
