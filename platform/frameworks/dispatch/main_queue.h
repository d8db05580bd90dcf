#pragma once

// The process's main dispatch queue and main thread. The desktop helpers hop to it for work that
// macOS allows only there (event taps) and queue timed blocks on it. On Linux the queue is
// installed by whoever plays the main thread: a test's manual queue, or a thread of its own.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace platform::frameworks::dispatch {

class MainQueue
{
public:
    virtual ~MainQueue() = default;
    virtual bool is_main_thread() const = 0;
    // Runs the block on the main thread and waits for it (dispatch_sync; inline on the main thread).
    virtual void sync(std::function<void()> block) = 0;
    virtual void async(std::function<void()> block) = 0;
    // dispatch_after: the block runs no earlier than `delay` from now.
    virtual void after(std::chrono::milliseconds delay, std::function<void()> block) = 0;
};

MainQueue& main_queue();
// nullptr restores the default, a manual queue whose main thread is the one that installs nothing.
void set_main_queue(std::shared_ptr<MainQueue> queue);

// A main queue that runs only when told to, on the thread that calls run_due. Its time is the
// process clock's steady time, so with a fake clock tests step through timed blocks.
class ManualMainQueue final : public MainQueue
{
public:
    ManualMainQueue();
    bool is_main_thread() const override;
    void sync(std::function<void()> block) override;
    void async(std::function<void()> block) override;
    void after(std::chrono::milliseconds delay, std::function<void()> block) override;

    // Runs every block due by now, in order of due time then of queueing; returns how many ran.
    std::size_t run_due();
    std::size_t pending() const;
    // The due time of the earliest block, if any.
    std::optional<std::chrono::steady_clock::time_point> next_due() const;
    // Makes the calling thread the main thread.
    void adopt_current_thread();

private:
    mutable std::mutex mutex_;
    std::thread::id main_thread_;
    std::uint64_t sequence_ = 0;
    std::multimap<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>, std::function<void()>> blocks_;
};

// A main queue with a thread of its own, for tests where callers on other threads wait on it.
// Timed blocks use the real steady clock.
class ThreadedMainQueue final : public MainQueue
{
public:
    ThreadedMainQueue();
    ~ThreadedMainQueue() override;
    ThreadedMainQueue(const ThreadedMainQueue&) = delete;
    ThreadedMainQueue& operator=(const ThreadedMainQueue&) = delete;

    bool is_main_thread() const override;
    void sync(std::function<void()> block) override;
    void async(std::function<void()> block) override;
    void after(std::chrono::milliseconds delay, std::function<void()> block) override;

private:
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::uint64_t sequence_ = 0;
    std::multimap<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>, std::function<void()>> blocks_;
    std::thread thread_;
};

} // namespace platform::frameworks::dispatch
