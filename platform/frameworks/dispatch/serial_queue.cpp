/*
 * Runs blocks in order on one thread per queue, and builds timers and a counting semaphore beside
 * it. Callers append to a queue's deque under its mutex, and run takes blocks off the front and
 * executes them unlocked. A resumed timer either gets a ticker thread or, while a ManualTimers
 * exists, an entry in a shared list that fire_all walks. Both paths end in fire_on, which puts the
 * handler on the timer's queue, so handlers never run on the ticker or the firing thread.
 */
#include "serial_queue.h"

#include "runtime/thread_name.h"

#include <algorithm>
#include <future>
#include <vector>

namespace platform::frameworks::dispatch {

namespace {

// Guards live_queues. settle_serial_queues holds it for its whole check, so no queue in the list
// can be destroyed meanwhile.
std::mutex live_mutex;
std::vector<SerialQueue*> live_queues;

} // namespace

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label))
    , thread_([this] { run(); })
{
    std::lock_guard lock{live_mutex};
    live_queues.push_back(this);
}

// Blocks already queued still run before the join returns, because run leaves only when the deque
// is empty. The owner must destroy the queue from another thread, as a thread cannot join itself.
SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock{live_mutex};
        std::erase(live_queues, this);
    }
    {
        std::lock_guard lock{mutex_};
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SerialQueue::async(std::function<void()> block)
{
    {
        std::lock_guard lock{mutex_};
        blocks_.push_back(std::move(block));
    }
    wake_.notify_all();
}

void SerialQueue::sync(const std::function<void()>& block)
{
    std::promise<void> done;
    auto finished = done.get_future();
    // Capturing by reference works because this frame stays alive until the wait below ends.
    async([&] {
        block();
        done.set_value();
    });
    finished.wait();
}

bool SerialQueue::is_current() const
{
    return std::this_thread::get_id() == thread_.get_id();
}

void SerialQueue::run()
{
    // Linux thread names hold 15 bytes plus a terminator, so a longer label is cut.
    qel_common::runtime::set_thread_name(std::string_view{label_}.substr(0, 15));
    std::unique_lock lock{mutex_};
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !blocks_.empty(); });
        if (blocks_.empty()) {
            return;
        }
        auto block = std::move(blocks_.front());
        blocks_.pop_front();
        // Marks the queue busy while the deque may already be empty; without it
        // settle_serial_queues would take a running block for idleness. The mutex is released so
        // that the block can call async on its own queue.
        running_ = true;
        lock.unlock();
        block();
        lock.lock();
        running_ = false;
    }
}

void settle_serial_queues()
{
    // Idle means no queue holds or runs a block at one instant: all locks are held for the
    // check, so no block can be queueing another meanwhile.
    for (;;) {
        {
            std::lock_guard live{live_mutex};
            std::vector<SerialQueue*> queues = live_queues;
            // Address order gives the queue mutexes one fixed locking order. Calling this from a
            // block on a live queue never returns, since that queue stays running.
            std::sort(queues.begin(), queues.end());
            std::vector<std::unique_lock<std::mutex>> locks;
            for (SerialQueue* queue : queues) {
                locks.emplace_back(queue->mutex_);
            }
            if (std::all_of(queues.begin(), queues.end(),
                            [](const SerialQueue* q) { return q->blocks_.empty() && !q->running_; })) {
                return;
            }
        }
        std::this_thread::yield();
    }
}

void Semaphore::signal()
{
    {
        std::lock_guard lock{mutex_};
        ++count_;
    }
    signalled_.notify_one();
}

// Signals are counted, so one sent before the wait is not lost. After two signals, two waits
// succeed at once and a third waits for its time-out.
bool Semaphore::wait_for(std::chrono::nanoseconds timeout)
{
    std::unique_lock lock{mutex_};
    if (!signalled_.wait_for(lock, timeout, [this] { return count_ > 0; })) {
        return false;
    }
    --count_;
    return true;
}

// State that the ticker thread owns jointly with the source, while queued firings hold it weakly.
// Its mutex guards the two flags.
struct TimerSource::Shared
{
    std::mutex mutex;
    std::condition_variable wake;
    bool cancelled = false;
    bool resumed = false;
    std::function<void()> handler;
};

namespace {

std::mutex manual_mutex;
int manual_holders = 0;
// Manual timers by their state and queue, so that a firing never touches a destroyed source.
struct ManualEntry
{
    std::weak_ptr<void> shared;
    std::weak_ptr<SerialQueue> queue;
    std::function<void(SerialQueue&)> fire;
};
std::vector<ManualEntry> manual_timers;

} // namespace

TimerSource::TimerSource(std::shared_ptr<SerialQueue> queue, std::chrono::nanoseconds start,
                         std::chrono::nanoseconds interval, std::chrono::nanoseconds leeway,
                         std::function<void()> handler)
    : queue_(std::move(queue))
    , start_(start)
    , interval_(interval)
    , leeway_(leeway)
    , shared_(std::make_shared<Shared>())
{
    shared_->handler = std::move(handler);
}

TimerSource::~TimerSource()
{
    cancel();
}

void TimerSource::fire()
{
    fire_on(*queue_, shared_);
}

void TimerSource::fire_on(SerialQueue& queue, const std::shared_ptr<Shared>& state)
{
    std::weak_ptr<Shared> weak = state;
    queue.async([weak] {
        auto shared = weak.lock();
        if (!shared) {
            return;
        }
        // The handler is copied and called outside the mutex, so it can call cancel, which locks
        // the same mutex.
        std::function<void()> handler;
        {
            std::lock_guard lock{shared->mutex};
            if (shared->cancelled) {
                return;
            }
            handler = shared->handler;
        }
        handler();
    });
}

void TimerSource::resume()
{
    {
        std::lock_guard lock{shared_->mutex};
        if (shared_->resumed || shared_->cancelled) {
            return;
        }
        shared_->resumed = true;
    }
    {
        // The mode is chosen once, here: a timer registered as manual gets no ticker even after
        // the last ManualTimers is gone.
        std::lock_guard lock{manual_mutex};
        if (manual_holders > 0) {
            std::weak_ptr<Shared> weak = shared_;
            manual_timers.push_back({shared_, queue_, [weak](SerialQueue& queue) {
                                         if (auto state = weak.lock()) {
                                             fire_on(queue, state);
                                         }
                                     }});
            return;
        }
    }
    ticker_ = std::thread([this, shared = shared_] {
        // Deadlines advance from the previous deadline, not from the wake-up, so delays do not add
        // up. With a start of 100 ms and an interval of 50 ms they fall at 100, 150 and 200 ms.
        auto next = std::chrono::steady_clock::now() + start_;
        std::unique_lock lock{shared->mutex};
        while (!shared->cancelled) {
            if (shared->wake.wait_until(lock, next, [&] { return shared->cancelled; })) {
                return;
            }
            lock.unlock();
            fire();
            lock.lock();
            next += interval_;
        }
    });
}

void TimerSource::cancel()
{
    {
        std::lock_guard lock{shared_->mutex};
        shared_->cancelled = true;
    }
    shared_->wake.notify_all();
    // The ticker uses members of this source, so it is joined before destruction can go on. The id
    // check keeps a thread from joining itself.
    if (ticker_.joinable() && ticker_.get_id() != std::this_thread::get_id()) {
        ticker_.join();
    }
    std::lock_guard lock{manual_mutex};
    std::erase_if(manual_timers, [this](const ManualEntry& e) { return e.shared.lock() == shared_; });
}

ManualTimers::ManualTimers()
{
    std::lock_guard lock{manual_mutex};
    ++manual_holders;
}

ManualTimers::~ManualTimers()
{
    std::lock_guard lock{manual_mutex};
    --manual_holders;
}

std::size_t ManualTimers::fire_all()
{
    std::lock_guard lock{manual_mutex};
    std::size_t fired = 0;
    for (const auto& entry : manual_timers) {
        if (auto queue = entry.queue.lock(); queue && !entry.shared.expired()) {
            entry.fire(*queue);
            ++fired;
        }
    }
    return fired;
}

} // namespace platform::frameworks::dispatch
