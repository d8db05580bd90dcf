/*
 * Runs tasks one at a time on a worker thread that loops in work(). post() appends to the ready
 * queue, postAfter() files a task under its deadline, and the worker moves due timers to the end
 * of the ready queue before it runs the front. One mutex guards both queues and the two flags; it
 * is released while a task runs, so a task may itself post.
 */
#include "threaded_executor.h"

#include <future>

namespace bridge::testing {

// m_thread is declared last, so the mutex, queues and flags exist before work() uses them.
ThreadedExecutor::ThreadedExecutor()
    : m_thread([this] { work(); })
{}

ThreadedExecutor::~ThreadedExecutor()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void ThreadedExecutor::post(Task task)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        m_ready.push_back(std::move(task));
        wake = m_sleeping;
    }
    // A busy worker finds the task on its own; waking it would only cost a system call.
    if (wake) {
        m_wake.notify_one();
    }
}

void ThreadedExecutor::postAfter(std::chrono::milliseconds delay, Task task)
{
    {
        std::lock_guard lock(m_mutex);
        m_timers.emplace(std::chrono::steady_clock::now() + delay, std::move(task));
    }
    // Notified without a look at m_sleeping: the new deadline may come before the one being waited
    // for.
    m_wake.notify_one();
}

// Must be called from another thread: on the worker it would wait for a task that cannot start
// until it returns.
void ThreadedExecutor::sync()
{
    std::promise<void> ran;
    auto done = ran.get_future();
    post([&ran] { ran.set_value(); });
    done.wait();
}

void ThreadedExecutor::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_stopping) {
            // Dropped outside the lock: a task's captures may post on destruction.
            auto ready = std::move(m_ready);
            auto timers = std::move(m_timers);
            lock.unlock();
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!m_timers.empty() && m_timers.begin()->first <= now) {
            m_ready.push_back(std::move(m_timers.begin()->second));
            m_timers.erase(m_timers.begin());
            continue;
        }
        if (m_ready.empty()) {
            // Set under the lock that the wait gives up atomically, so post() meets either a
            // sleeper to notify or a worker that will look at m_ready again.
            m_sleeping = true;
            if (m_timers.empty()) {
                m_wake.wait(lock);
            } else {
                m_wake.wait_until(lock, m_timers.begin()->first);
            }
            m_sleeping = false;
            continue;
        }
        Task task = std::move(m_ready.front());
        m_ready.pop_front();
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
    }
}

} // namespace bridge::testing
