/*
 * Runs delayed, repeating and posted tasks, either on Qt timers or on a virtual clock that moves
 * when told to. Both kinds of timer hand out handles over a shared state, whose flags say if the
 * timer is still active and whose hook withdraws it. On the virtual clock, add() queues items by
 * due time, takeDue() removes the earliest and moves the clock to it, and runItem() runs its task
 * with the queue unlocked, so that the task can set or cancel timers itself.
 */
#include "scheduler.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cassert>
#include <chrono>

namespace ui {

void TimerHandle::cancel()
{
    if (!m_state || m_state->cancelled) {
        return;
    }
    m_state->cancelled = true;
    if (auto onCancel = std::move(m_state->onCancel)) {
        onCancel();
    }
}

QtScheduler::QtScheduler()
    : m_context(std::make_unique<QObject>())
    , m_origin(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
              .count())
{}

QtScheduler::~QtScheduler() = default;

std::int64_t QtScheduler::nowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
               .count() -
           m_origin;
}

std::int64_t QtScheduler::epochMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TimerHandle QtScheduler::start(std::int64_t ms, bool repeat, std::function<void()> task)
{
    auto state = std::make_shared<TimerHandle::State>();
    auto* timer = new QTimer(m_context.get());
    timer->setSingleShot(!repeat);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, state, repeat, task = std::move(task)] {
        if (state->cancelled) {
            return;
        }
        if (!repeat) {
            // Set before the task runs, so the handle is already inactive inside it. The timer is
            // deleted later because its own signal is still being delivered here.
            state->fired = true;
            timer->deleteLater();
        }
        task();
    });
    // A handle may outlive the timer, which goes with the context or after its single shot; the
    // QPointer is null by then.
    state->onCancel = [timer = QPointer<QTimer>(timer)] {
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
    };
    timer->start(int(std::max<std::int64_t>(ms, 0)));
    return TimerHandle(state);
}

TimerHandle QtScheduler::singleShot(std::int64_t ms, std::function<void()> task)
{
    return start(ms, false, std::move(task));
}

TimerHandle QtScheduler::periodic(std::int64_t ms, std::function<void()> task)
{
    return start(ms, true, std::move(task));
}

void QtScheduler::post(std::function<void()> task)
{
    // Queued calls to one receiver run in posting order on the receiver's thread.
    QMetaObject::invokeMethod(m_context.get(), std::move(task), Qt::QueuedConnection);
}

std::int64_t ManualScheduler::nowMs() const
{
    std::lock_guard lock(m_queue->mutex);
    return m_queue->now;
}

void ManualScheduler::insert(Item item)
{
    auto& queue = *m_queue;
    item.seq = queue.seq++;
    const std::pair key{item.due, item.seq};
    // Held weakly: the queue owns the item, the item its state and the state this hook, so a
    // strong pointer would close a cycle. A re-armed periodic item gets a new hook here, as its
    // key has changed.
    item.state->onCancel = [weak = std::weak_ptr<Queue>(m_queue), key] {
        if (auto queue = weak.lock()) {
            std::lock_guard lock(queue->mutex);
            if (auto it = queue->items.find(key); it != queue->items.end()) {
                if (it->second.period == 0) {
                    --queue->singleShots;
                }
                queue->items.erase(it);
            }
        }
    };
    if (item.period == 0) {
        ++queue.singleShots;
    }
    queue.items.emplace(key, std::move(item));
}

TimerHandle ManualScheduler::add(std::int64_t delay, std::int64_t period, std::function<void()> task)
{
    auto state = std::make_shared<TimerHandle::State>();
    std::lock_guard lock(m_queue->mutex);
    insert(Item{m_queue->now + std::max<std::int64_t>(delay, 0), 0, period, std::move(task), state});
    return TimerHandle(state);
}

TimerHandle ManualScheduler::singleShot(std::int64_t ms, std::function<void()> task)
{
    return add(ms, 0, std::move(task));
}

TimerHandle ManualScheduler::periodic(std::int64_t ms, std::function<void()> task)
{
    assert(ms > 0);
    // At least 1, since a period of 0 marks a single shot.
    return add(ms, std::max<std::int64_t>(ms, 1), std::move(task));
}

void ManualScheduler::post(std::function<void()> task)
{
    add(0, 0, std::move(task));
}

void ManualScheduler::postAfter(std::chrono::milliseconds delay, std::function<void()> task)
{
    add(delay.count(), 0, std::move(task));
}

bool ManualScheduler::takeDue(std::int64_t limit, Item& out)
{
    // Called before the lock is taken: the hook may queue work here, and the mutex is not
    // recursive.
    if (m_beforeEachStep) {
        m_beforeEachStep();
    }
    auto& queue = *m_queue;
    std::lock_guard lock(queue.mutex);
    const auto first = queue.items.begin();
    if (first == queue.items.end() || first->second.due > limit) {
        return false;
    }
    out = std::move(first->second);
    queue.items.erase(first);
    if (out.period == 0) {
        --queue.singleShots;
    }
    queue.now = std::max(queue.now, out.due);
    return true;
}

void ManualScheduler::runItem(Item item)
{
    if (item.period > 0) {
        // Re-armed before it runs, so the task may cancel its own handle.
        std::lock_guard lock(m_queue->mutex);
        // Counted from the due time, not from the clock, so ticks keep their grid: 100, 200, 300.
        // The task is copied, so a cancel from within erases the queued copy and not the one
        // running.
        insert(Item{item.due + item.period, 0, item.period, item.task, item.state});
    } else {
        item.state->fired = true;
    }
    item.task();
}

void ManualScheduler::runPending()
{
    Item item;
    while (takeDue(nowMs(), item)) {
        runItem(std::move(item));
    }
}

void ManualScheduler::advance(std::int64_t ms)
{
    // Fixed before any task runs. Timers set on the way run too if they fall within it: in
    // advance(100), one due at 30 that sets another for 50 ms later sees it run at 80.
    const std::int64_t target = nowMs() + ms;
    Item item;
    while (takeDue(target, item)) {
        runItem(std::move(item));
    }
    std::lock_guard lock(m_queue->mutex);
    m_queue->now = std::max(m_queue->now, target);
}

void ManualScheduler::runUntilIdle()
{
    // A bound, so a task that keeps re-posting itself fails the test instead of hanging it.
    constexpr int kMaxSteps = 1'000'000;
    for (int step = 0; step < kMaxSteps; ++step) {
        Item item;
        if (m_beforeEachStep) {
            m_beforeEachStep();
        }
        {
            std::lock_guard lock(m_queue->mutex);
            // Periodic timers still tick while a single shot waits. With one at 250 and a period
            // of 100, the steps are 100, 200 and 250, and then this returns.
            if (m_queue->singleShots == 0) {
                return;
            }
        }
        if (!takeDue(INT64_MAX, item)) {
            return;
        }
        runItem(std::move(item));
    }
    assert(false && "runUntilIdle: work never ends");
}

std::size_t ManualScheduler::pendingCount() const
{
    std::lock_guard lock(m_queue->mutex);
    return m_queue->items.size();
}

Debouncer::Debouncer(Scheduler& scheduler, std::int64_t ms)
    : m_scheduler(scheduler)
    , m_ms(ms)
{}

Debouncer::~Debouncer()
{
    m_timer.cancel();
}

void Debouncer::call(std::function<void()> action)
{
    // The earlier action is dropped with its timer, so the latest one runs. With a wait of 300 ms,
    // calls at 0 and 200 lead to one run at 500.
    m_timer.cancel();
    m_timer = m_scheduler.singleShot(m_ms, std::move(action));
}

void Debouncer::cancel()
{
    m_timer.cancel();
}

} // namespace ui
