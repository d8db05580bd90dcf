#pragma once

// The stand-in core's own threads, from which it posts replies and stream items.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace standin_core {

class CoreThreads
{
public:
    explicit CoreThreads(std::size_t count);
    ~CoreThreads();
    CoreThreads(const CoreThreads&) = delete;
    CoreThreads& operator=(const CoreThreads&) = delete;

    std::size_t size() const { return m_threads.size(); }
    void run(std::function<void()> task);
    // Waits until every task given so far has finished.
    void drain();

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_tasks;
    std::size_t m_busy = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace standin_core
