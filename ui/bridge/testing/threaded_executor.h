#pragma once

// An executor with a thread of its own, as a UI instance's thread would be.

#include "executor.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace bridge::testing {

class ThreadedExecutor : public Executor
{
public:
    ThreadedExecutor();
    // Stops after the running task; tasks not yet run are dropped.
    ~ThreadedExecutor() override;

    void post(Task task) override;
    void postAfter(std::chrono::milliseconds delay, Task task) override;

    // Waits until every task posted before the call has run.
    void sync();
    std::thread::id threadId() const { return m_thread.get_id(); }

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_ready;
    std::multimap<std::chrono::steady_clock::time_point, Task> m_timers;
    bool m_stopping = false;
    bool m_sleeping = false;
    std::thread m_thread;
};

} // namespace bridge::testing
