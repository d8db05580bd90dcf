#pragma once

// Serial dispatch queues, timer sources and semaphores. A serial queue is a thread of its own
// running blocks in order; a timer source fires its handler on a queue, by the real clock or,
// while a test holds a ManualTimers, only when the test fires it.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform::frameworks::dispatch {

class SerialQueue
{
public:
    // The label stays whole for logs; the thread gets its first 15 bytes as its name.
    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }
    void async(std::function<void()> block);
    // Runs the block on the queue and waits for it. Never call it from the queue itself.
    void sync(const std::function<void()>& block);
    bool is_current() const;

private:
    friend void settle_serial_queues();
    void run();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> blocks_;
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// Waits until every serial queue is idle, also when their blocks queue blocks on one another:
// for tests, which then read what the queues did.
void settle_serial_queues();

class Semaphore
{
public:
    void signal();
    // True when signalled within the time-out.
    bool wait_for(std::chrono::nanoseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable signalled_;
    long count_ = 0;
};

class TimerSource
{
public:
    TimerSource(std::shared_ptr<SerialQueue> queue, std::chrono::nanoseconds start, std::chrono::nanoseconds interval,
                std::chrono::nanoseconds leeway, std::function<void()> handler);
    ~TimerSource();
    TimerSource(const TimerSource&) = delete;
    TimerSource& operator=(const TimerSource&) = delete;

    void resume();
    // No handler starts after cancel returns (one already queued finds the timer cancelled).
    void cancel();

    std::chrono::nanoseconds interval() const { return interval_; }
    std::chrono::nanoseconds leeway() const { return leeway_; }

private:
    struct Shared;
    void fire();
    static void fire_on(SerialQueue& queue, const std::shared_ptr<Shared>& state);

    std::shared_ptr<SerialQueue> queue_;
    std::chrono::nanoseconds start_;
    std::chrono::nanoseconds interval_;
    std::chrono::nanoseconds leeway_;
    std::shared_ptr<Shared> shared_;
    std::thread ticker_;
};

// While one lives, timers resumed after its creation fire only through fire_all.
class ManualTimers
{
public:
    ManualTimers();
    ~ManualTimers();
    ManualTimers(const ManualTimers&) = delete;
    ManualTimers& operator=(const ManualTimers&) = delete;

    // Queues one firing of every live resumed timer on its queue; gives how many.
    std::size_t fire_all();
};

} // namespace platform::frameworks::dispatch
