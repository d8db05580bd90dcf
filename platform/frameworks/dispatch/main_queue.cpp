/*
 * Provides the installed main queue and two implementations that keep blocks sorted by due time.
 * In both, async is after with no delay, and sync goes through one helper that queues the block
 * and waits. The manual queue runs blocks when run_due is called, while the threaded one runs them
 * in a loop on its own thread. Each takes a block out of the map and releases its mutex before
 * running it, so blocks may queue further blocks.
 */
#include "main_queue.h"

#include "clock.h"

#include <future>

namespace platform::frameworks::dispatch {

namespace {

std::mutex installed_mutex;
std::shared_ptr<MainQueue> installed;

// Runs the block where the queue runs and waits for it; inline when already there.
void sync_through(MainQueue& queue, std::function<void()> block)
{
    // Queueing from the main thread would wait for a block that this same thread has to run, so it
    // runs inline.
    if (queue.is_main_thread()) {
        block();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    // Capturing by reference works because this call does not return before the block has
    // finished. With a manual queue, some thread must call run_due or the wait does not end.
    queue.async([&] {
        block();
        done.set_value();
    });
    finished.wait();
}

} // namespace

MainQueue& main_queue()
{
    std::lock_guard lock{installed_mutex};
    // The default is created on first use, so the thread making that call becomes its main thread.
    if (!installed) {
        installed = std::make_shared<ManualMainQueue>();
    }
    // The lock does not cover the caller's use of the reference: the queue must stay installed, or
    // be owned elsewhere, for as long as it is used.
    return *installed;
}

void set_main_queue(std::shared_ptr<MainQueue> queue)
{
    std::lock_guard lock{installed_mutex};
    installed = std::move(queue);
}

ManualMainQueue::ManualMainQueue()
    : main_thread_(std::this_thread::get_id())
{}

bool ManualMainQueue::is_main_thread() const
{
    std::lock_guard lock{mutex_};
    return std::this_thread::get_id() == main_thread_;
}

void ManualMainQueue::adopt_current_thread()
{
    std::lock_guard lock{mutex_};
    main_thread_ = std::this_thread::get_id();
}

void ManualMainQueue::sync(std::function<void()> block)
{
    sync_through(*this, std::move(block));
}

void ManualMainQueue::async(std::function<void()> block)
{
    after(std::chrono::milliseconds{0}, std::move(block));
}

void ManualMainQueue::after(std::chrono::milliseconds delay, std::function<void()> block)
{
    const auto due = qel_common::clock()->steady_now() + delay;
    std::lock_guard lock{mutex_};
    // The sequence number breaks ties: two blocks due at the same instant with numbers 4 and 5 run
    // in that order.
    blocks_.emplace(std::pair{due, sequence_++}, std::move(block));
}

std::size_t ManualMainQueue::run_due()
{
    std::size_t ran = 0;
    for (;;) {
        std::function<void()> block;
        {
            // The time is read afresh for each block, so one that is queued by a running block and
            // already due runs in the same call.
            const auto now = qel_common::clock()->steady_now();
            std::lock_guard lock{mutex_};
            if (blocks_.empty() || blocks_.begin()->first.first > now) {
                return ran;
            }
            // Moved out and erased before the call, so the block can use this queue without
            // meeting a held lock or its own entry.
            block = std::move(blocks_.begin()->second);
            blocks_.erase(blocks_.begin());
        }
        block();
        ++ran;
    }
}

std::size_t ManualMainQueue::pending() const
{
    std::lock_guard lock{mutex_};
    return blocks_.size();
}

std::optional<std::chrono::steady_clock::time_point> ManualMainQueue::next_due() const
{
    std::lock_guard lock{mutex_};
    if (blocks_.empty()) {
        return std::nullopt;
    }
    return blocks_.begin()->first.first;
}

ThreadedMainQueue::ThreadedMainQueue()
    : thread_([this] { run(); })
{}

ThreadedMainQueue::~ThreadedMainQueue()
{
    {
        std::lock_guard lock{mutex_};
        stopping_ = true;
    }
    // Wakes the loop from either wait so that it sees `stopping_`. A block already running is
    // finished before the join returns; those still queued are dropped.
    wake_.notify_all();
    thread_.join();
}

bool ThreadedMainQueue::is_main_thread() const
{
    return std::this_thread::get_id() == thread_.get_id();
}

void ThreadedMainQueue::sync(std::function<void()> block)
{
    sync_through(*this, std::move(block));
}

void ThreadedMainQueue::async(std::function<void()> block)
{
    after(std::chrono::milliseconds{0}, std::move(block));
}

void ThreadedMainQueue::after(std::chrono::milliseconds delay, std::function<void()> block)
{
    {
        std::lock_guard lock{mutex_};
        blocks_.emplace(std::pair{std::chrono::steady_clock::now() + delay, sequence_++}, std::move(block));
    }
    // Needed even for a delayed block, since it may be due sooner than the one the loop is waiting
    // for.
    wake_.notify_all();
}

void ThreadedMainQueue::run()
{
    std::unique_lock lock{mutex_};
    while (!stopping_) {
        if (blocks_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const auto due = blocks_.begin()->first.first;
        if (due > std::chrono::steady_clock::now()) {
            // May wake early for a new block or for stopping, so the loop starts over and looks at
            // the earliest entry again instead of assuming this one is due.
            wake_.wait_until(lock, due);
            continue;
        }
        auto block = std::move(blocks_.begin()->second);
        blocks_.erase(blocks_.begin());
        lock.unlock();
        block();
        lock.lock();
    }
}

} // namespace platform::frameworks::dispatch
