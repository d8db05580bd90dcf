#pragma once

// A queue of events consumed one at a time. `onReady` starts checking the queue every 100 ms (one
// timer however often it is called); a check that finds events stops the timer, takes them in
// arrival order (`onPreConsume`, then the event's `consume`, each awaited), runs `onEventsClear`
// when the queue is empty and starts the checks again. `close` stops the timer; after it no
// further event is consumed. GUI thread.

#include <scheduler.h>
#include <task.h>

#include <deque>
#include <functional>
#include <memory>
#include <utility>

namespace ui {

template <class Type, class Data>
class BaseEvent
{
public:
    using Callback = std::function<Task<void>(const Data&)>;

    BaseEvent(Type type, Data data)
        : type(type)
        , data(std::move(data))
    {}
    virtual ~BaseEvent() = default;

    // The handler of the type; empty when there is none.
    virtual Callback findCallback(Type type) const = 0;

    Task<void> consume()
    {
        if (auto callback = findCallback(type)) {
            co_await callback(data);
        }
    }

    Type type;
    Data data;
};

template <class Type, class Data>
class BaseEventLoop
{
public:
    using Event = BaseEvent<Type, Data>;
    static constexpr std::int64_t kCheckMs = 100;

    explicit BaseEventLoop(Scheduler& scheduler)
        : m_scheduler(scheduler)
    {}
    BaseEventLoop(const BaseEventLoop&) = delete;
    BaseEventLoop& operator=(const BaseEventLoop&) = delete;
    virtual ~BaseEventLoop()
    {
        m_timer.cancel();
        m_tasks.close();
    }

    void pushEvent(std::shared_ptr<Event> event) { m_queue.push_back(std::move(event)); }
    std::size_t queued() const { return m_queue.size(); }
    bool running() const { return m_timer.active(); }

    void onReady()
    {
        m_closed = false;
        if (!m_timer.active() && !m_draining) {
            m_timer = m_scheduler.periodic(kCheckMs, [this] { check(); });
        }
    }
    void close()
    {
        m_closed = true;
        m_timer.cancel();
    }

protected:
    virtual Task<void> onPreConsume(Event&) { co_return; }
    virtual Task<void> onEventsClear() { co_return; }

private:
    void check()
    {
        if (m_queue.empty() || m_draining) {
            return;
        }
        m_timer.cancel();
        m_draining = true;
        m_tasks.spawn(drain(), "event loop");
    }

    Task<void> drain()
    {
        while (!m_queue.empty() && !m_closed) {
            auto event = std::move(m_queue.front());
            m_queue.pop_front();
            co_await onPreConsume(*event);
            co_await event->consume();
        }
        if (!m_closed) {
            co_await onEventsClear();
        }
        m_draining = false;
        if (!m_closed) {
            onReady();
        }
    }

    Scheduler& m_scheduler;
    std::deque<std::shared_ptr<Event>> m_queue;
    TimerHandle m_timer;
    bool m_draining = false;
    bool m_closed = false;
    TaskSet m_tasks;
};

} // namespace ui
