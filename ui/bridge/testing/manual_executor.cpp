/*
 * Queues tasks and timers under a mutex and runs them on the thread that calls runPending or
 * advance.
 */
#include "manual_executor.h"

namespace bridge::testing {

void ManualExecutor::post(Task task)
{
    std::lock_guard lock(m_mutex);
    m_ready.push_back(std::move(task));
}

void ManualExecutor::postAfter(std::chrono::milliseconds delay, Task task)
{
    std::lock_guard lock(m_mutex);
    m_timers.emplace(std::make_pair(m_now + delay, m_timerSequence++), std::move(task));
}

std::size_t ManualExecutor::runPending()
{
    std::size_t ran = 0;
    for (;;) {
        Task task;
        {
            std::lock_guard lock(m_mutex);
            if (m_ready.empty()) {
                return ran;
            }
            task = std::move(m_ready.front());
            m_ready.pop_front();
        }
        // Run without the lock, because a task may post again and the mutex is not recursive.
        task();
        ++ran;
    }
}

void ManualExecutor::advance(std::chrono::milliseconds duration)
{
    runPending();
    const auto end = now() + duration;
    for (;;) {
        Task task;
        {
            std::lock_guard lock(m_mutex);
            auto first = m_timers.begin();
            // A timer due exactly at the end still runs. With now at 0 and timers at 10 and 30,
            // advance(20) runs the first at 10 and stops at 20.
            if (first == m_timers.end() || first->first.first > end) {
                m_now = end;
                break;
            }
            // Set before the task runs, so a delay it posts counts from its own due time.
            m_now = first->first.first;
            task = std::move(first->second);
            m_timers.erase(first);
        }
        task();
        runPending();
    }
    runPending();
}

std::chrono::milliseconds ManualExecutor::now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

std::size_t ManualExecutor::readyCount() const
{
    std::lock_guard lock(m_mutex);
    return m_ready.size();
}

} // namespace bridge::testing
