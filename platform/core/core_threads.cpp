/*
 * Runs queued tasks on a fixed set of threads. A task goes to the back of the queue, an idle
 * thread takes it from the front, and draining waits until the queue is empty and nothing is
 * running. The queue, the busy count and the stop flag share one mutex.
 */
#include "core_threads.h"

namespace standin_core {

CoreThreads::CoreThreads(std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        m_threads.emplace_back([this] { work(); });
    }
}

CoreThreads::~CoreThreads()
{
    drain();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& t : m_threads) {
        t.join();
    }
}

void CoreThreads::run(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void CoreThreads::drain()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_tasks.empty() && m_busy == 0; });
}

void CoreThreads::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
        // Tests the queue, not the stop flag, so tasks still queued at the stop run first.
        if (m_tasks.empty()) {
            return;
        }
        auto task = std::move(m_tasks.front());
        m_tasks.pop_front();
        ++m_busy;
        // Unlocked while the task runs, so it can queue further tasks itself.
        lock.unlock();
        task();
        lock.lock();
        --m_busy;
        if (m_tasks.empty() && m_busy == 0) {
            m_idle.notify_all();
        }
    }
}

} // namespace standin_core
