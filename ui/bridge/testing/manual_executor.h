#pragma once

// An executor for tests: tasks wait until the test runs them, and delays pass on virtual time.

#include "executor.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

namespace bridge::testing {

class ManualExecutor : public Executor
{
public:
    void post(Task task) override;
    void postAfter(std::chrono::milliseconds delay, Task task) override;

    // Runs ready tasks, including those they post, until none is left; answers how many ran.
    std::size_t runPending();
    // Moves virtual time forward, running each timer at its due time and the tasks it makes ready.
    void advance(std::chrono::milliseconds duration);
    std::chrono::milliseconds now() const;
    std::size_t readyCount() const;

private:
    mutable std::mutex m_mutex;
    std::deque<Task> m_ready;
    // Due time and posting order, so that timers due together run in posting order.
    std::map<std::pair<std::chrono::milliseconds, std::uint64_t>, Task> m_timers;
    std::uint64_t m_timerSequence = 0;
    std::chrono::milliseconds m_now{0};
};

} // namespace bridge::testing
