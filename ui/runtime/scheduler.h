#pragma once

// Every timer and delay of a UI instance goes through its scheduler: Qt timers in the App,
// virtual time in tests, so debounces, count-downs and polling run without sleeping.

#include <executor.h>

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace ui {

// A cancellable timer. Copies share one timer; dropping a handle does not cancel it.
class TimerHandle
{
public:
    struct State
    {
        bool cancelled = false;
        bool fired = false;
        std::function<void()> onCancel;
    };

    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<State> state)
        : m_state(std::move(state))
    {}

    void cancel();
    // True until it fired (single shot) or was cancelled.
    bool active() const { return m_state && !m_state->cancelled && !m_state->fired; }

private:
    std::shared_ptr<State> m_state;
};

class Scheduler
{
public:
    virtual ~Scheduler() = default;

    // Milliseconds of this scheduler's monotonic clock.
    virtual std::int64_t nowMs() const = 0;
    // Milliseconds since the Unix epoch, for comparing with times the core records; in tests a
    // virtual epoch that moves with the virtual clock.
    virtual std::int64_t epochMs() const = 0;
    virtual TimerHandle singleShot(std::int64_t ms, std::function<void()> task) = 0;
    // First run after `ms`, then every `ms`.
    virtual TimerHandle periodic(std::int64_t ms, std::function<void()> task) = 0;
    // Runs `task` on the UI thread after the current work; callable from any thread, in order.
    virtual void post(std::function<void()> task) = 0;
};

class QtScheduler final : public Scheduler
{
public:
    QtScheduler();
    ~QtScheduler() override;

    std::int64_t nowMs() const override;
    std::int64_t epochMs() const override;
    TimerHandle singleShot(std::int64_t ms, std::function<void()> task) override;
    TimerHandle periodic(std::int64_t ms, std::function<void()> task) override;
    void post(std::function<void()> task) override;

private:
    TimerHandle start(std::int64_t ms, bool repeat, std::function<void()> task);

    // Parent of every timer: destroying the scheduler stops them all.
    std::unique_ptr<QObject> m_context;
    std::int64_t m_origin;
};

// Virtual time for tests; also the tests' bridge executor for core replies posted from other threads.
class ManualScheduler final : public Scheduler, public bridge::Executor
{
public:
    std::int64_t nowMs() const override;
    // The virtual clock itself: the virtual epoch begins at 0.
    std::int64_t epochMs() const override { return nowMs(); }
    TimerHandle singleShot(std::int64_t ms, std::function<void()> task) override;
    TimerHandle periodic(std::int64_t ms, std::function<void()> task) override;
    void post(std::function<void()> task) override;
    void postAfter(std::chrono::milliseconds delay, std::function<void()> task) override;

    // Runs what is due now, including work that running tasks post for now.
    void runPending();
    // Moves the clock forward by `ms`, running each timer at its own due time, in due order.
    void advance(std::int64_t ms);
    // Runs until nothing but periodic timers remains, moving the clock to each next due time.
    void runUntilIdle();
    std::size_t pendingCount() const;
    // Runs before each step of the three above, so that work other threads owe this scheduler
    // (core replies, say) is queued before the clock moves past it.
    void setBeforeEachStep(std::function<void()> hook) { m_beforeEachStep = std::move(hook); }

private:
    struct Item
    {
        std::int64_t due;
        std::uint64_t seq;
        std::int64_t period; // 0 for single shots
        std::function<void()> task;
        std::shared_ptr<TimerHandle::State> state;
    };
    // Shared with the timers' cancel hooks, which may outlive the scheduler: a cancelled timer
    // leaves the queue at once, so no step scans past it.
    struct Queue
    {
        std::mutex mutex;
        // By due time, then insertion order: timers due together run in the order they were set.
        std::map<std::pair<std::int64_t, std::uint64_t>, Item> items;
        std::size_t singleShots = 0;
        std::int64_t now = 0;
        std::uint64_t seq = 0;
    };
    TimerHandle add(std::int64_t delay, std::int64_t period, std::function<void()> task);
    // Queues `item` under a new sequence number, its handle's cancel taking it out; under the lock.
    void insert(Item item);
    // Takes the earliest item due at or before `limit`; false when there is none.
    bool takeDue(std::int64_t limit, Item& out);
    void runItem(Item item);

    std::shared_ptr<Queue> m_queue = std::make_shared<Queue>();
    std::function<void()> m_beforeEachStep;
};

// Runs `task` at once (a zero-delay timer), then every `ms`. The handle stops the ticks, not the
// first run; a slow task may overlap the next tick.
inline TimerHandle periodicImmediate(Scheduler& scheduler, std::int64_t ms, std::function<void()> task)
{
    scheduler.singleShot(0, task);
    return scheduler.periodic(ms, std::move(task));
}

// Calls its action once the calls stop for `ms`; each call restarts the wait.
class Debouncer
{
public:
    Debouncer(Scheduler& scheduler, std::int64_t ms);
    ~Debouncer();

    void call(std::function<void()> action);
    void cancel();
    bool pending() const { return m_timer.active(); }

private:
    Scheduler& m_scheduler;
    std::int64_t m_ms;
    TimerHandle m_timer;
};

} // namespace ui
