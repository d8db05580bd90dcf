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
            state->fired = true;
            timer->deleteLater();
        }
        task();
    });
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
    std::lock_guard lock(m_mutex);
    return m_now;
}

TimerHandle ManualScheduler::add(std::int64_t delay, std::int64_t period, std::function<void()> task)
{
    auto state = std::make_shared<TimerHandle::State>();
    std::lock_guard lock(m_mutex);
    m_items.push_back(Item{m_now + std::max<std::int64_t>(delay, 0), m_seq++, period, std::move(task), state});
    return TimerHandle(state);
}

TimerHandle ManualScheduler::singleShot(std::int64_t ms, std::function<void()> task)
{
    return add(ms, 0, std::move(task));
}

TimerHandle ManualScheduler::periodic(std::int64_t ms, std::function<void()> task)
{
    assert(ms > 0);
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
    if (m_beforeEachStep) {
        m_beforeEachStep();
    }
    std::lock_guard lock(m_mutex);
    std::erase_if(m_items, [](const Item& item) { return item.state->cancelled; });
    auto best = m_items.end();
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->due <= limit &&
            (best == m_items.end() || std::tie(it->due, it->seq) < std::tie(best->due, best->seq))) {
            best = it;
        }
    }
    if (best == m_items.end()) {
        return false;
    }
    out = std::move(*best);
    m_items.erase(best);
    m_now = std::max(m_now, out.due);
    return true;
}

void ManualScheduler::runItem(Item item)
{
    if (item.period > 0) {
        // Re-armed before it runs, so the task may cancel its own handle.
        std::lock_guard lock(m_mutex);
        m_items.push_back(Item{item.due + item.period, m_seq++, item.period, item.task, item.state});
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
    const std::int64_t target = nowMs() + ms;
    Item item;
    while (takeDue(target, item)) {
        runItem(std::move(item));
    }
    std::lock_guard lock(m_mutex);
    m_now = std::max(m_now, target);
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
            std::lock_guard lock(m_mutex);
            std::erase_if(m_items, [](const Item& i) { return i.state->cancelled; });
            const bool onlyPeriodic =
                std::all_of(m_items.begin(), m_items.end(), [](const Item& i) { return i.period > 0; });
            if (onlyPeriodic) {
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
    std::lock_guard lock(m_mutex);
    return std::size_t(
        std::count_if(m_items.begin(), m_items.end(), [](const Item& i) { return !i.state->cancelled; }));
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
    m_timer.cancel();
    m_timer = m_scheduler.singleShot(m_ms, std::move(action));
}

void Debouncer::cancel()
{
    m_timer.cancel();
}

} // namespace ui
